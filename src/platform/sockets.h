#pragma once
// The few socket steps that differ by platform, on Asio's own socket types.
// Only the HTTP server includes this (Asio is heavy to compile).
#include <boost/asio/ip/tcp.hpp>

namespace havrel::platform {

// Sets, on an open acceptor before bind, the option that keeps a second
// process from binding the same address and port while the bridge listens.
// POSIX: SO_REUSEADDR (a restart is not refused while old connections
// linger; a live listener still is). Windows: SO_EXCLUSIVEADDRUSE
// (SO_REUSEADDR there would let a second process bind).
boost::system::error_code setExclusiveBind(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace havrel::platform
