#pragma once
// The few socket steps that differ by platform, on Asio's own socket types.
// Only the HTTP server includes this (Asio is heavy to compile).
#include <chrono>

#include <boost/asio/ip/tcp.hpp>

namespace havrel::platform {

// Sets, on an open acceptor before bind, the option that keeps a second
// process from binding the same address and port while the bridge listens.
// POSIX: SO_REUSEADDR (a restart is not refused while old connections
// linger; a live listener still is). Windows: SO_EXCLUSIVEADDRUSE
// (SO_REUSEADDR there would let a second process bind).
boost::system::error_code setExclusiveBind(boost::asio::ip::tcp::acceptor& acceptor);

// Wakes a thread blocked in a synchronous accept on this acceptor, so that
// it returns with an error. Called from another thread while stopping.
void wakeBlockedAccept(boost::asio::ip::tcp::acceptor& acceptor);

// Makes each blocking read on the socket give up after the time-out.
void setReceiveTimeout(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout);

}  // namespace havrel::platform
