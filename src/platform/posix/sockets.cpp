#include "platform/sockets.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace havrel::platform {

// SO_REUSEADDR on POSIX systems still refuses a second live listener; it
// only lets a restart bind while old connections linger in TIME_WAIT.
boost::system::error_code setExclusiveBind(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  return ec;
}

// Closing or cancelling does not wake a thread blocked in accept on Linux;
// shutting the listening socket down does.
void wakeBlockedAccept(boost::asio::ip::tcp::acceptor& acceptor) {
  ::shutdown(acceptor.native_handle(), SHUT_RDWR);
}

void setReceiveTimeout(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace havrel::platform
