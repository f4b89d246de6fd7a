// Socket steps of Windows, on Asio's socket types.
#include "platform/sockets.h"

#include <boost/asio/detail/socket_option.hpp>

namespace havrel::platform {

boost::system::error_code setExclusiveBind(boost::asio::ip::tcp::acceptor& acceptor) {
  // SO_REUSEADDR would let a second process bind the port as well; this
  // refuses any other bind while the bridge listens.
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
  return ec;
}

}  // namespace havrel::platform
