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

void wakeBlockedAccept(boost::asio::ip::tcp::acceptor& acceptor) {
  // Shutting down a listening socket fails on Windows and wakes nobody;
  // closing it ends a blocked accept with an error.
  boost::system::error_code ignored;
  acceptor.close(ignored);
}

void setReceiveTimeout(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
  // Windows takes a DWORD of milliseconds (POSIX a timeval); 0 means none.
  const DWORD milliseconds = timeout.count() <= 0 ? 0
                             : timeout.count() >= 0xFFFFFFFF ? 0xFFFFFFFE
                                                             : static_cast<DWORD>(timeout.count());
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds),
               sizeof milliseconds);
}

}  // namespace havrel::platform
