#include "platform/sockets.h"

#include <gtest/gtest.h>

namespace havrel::platform {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A listener on a free loopback port, bound the way the bridge binds.
struct Listener {
  explicit Listener(asio::io_context& io) : acceptor(io) {}
  boost::system::error_code listen(unsigned short port) {
    boost::system::error_code ec;
    acceptor.open(tcp::v4(), ec);
    if (ec) return ec;
    if ((ec = setExclusiveBind(acceptor))) return ec;
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
    if (ec) return ec;
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    return ec;
  }
  tcp::acceptor acceptor;
};

TEST(Sockets, ASecondListenerOnTheSamePortIsRefused) {
  asio::io_context io;
  Listener first(io), second(io);
  ASSERT_FALSE(first.listen(0)) << "the first listener could not bind";
  const unsigned short port = first.acceptor.local_endpoint().port();
  EXPECT_TRUE(second.listen(port)) << "a second listener took port " << port;

  // Once the first is gone, the port is free again.
  first.acceptor.close();
  Listener third(io);
  EXPECT_FALSE(third.listen(port));
}

}  // namespace
}  // namespace havrel::platform
