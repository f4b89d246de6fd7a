#include "platform/sockets.h"

namespace havrel::platform {

// SO_REUSEADDR on POSIX systems still refuses a second live listener; it
// only lets a restart bind while old connections linger in TIME_WAIT.
boost::system::error_code setExclusiveBind(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  return ec;
}

}  // namespace havrel::platform
