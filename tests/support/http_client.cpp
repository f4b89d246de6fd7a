/*
 * Sends HTTP/1.1 requests through Boost.Beast over one TCP connection held in Impl, reconnecting
 * lazily when the socket is missing or was dropped after an error or a non-keep-alive reply.
 * request retries once on a fresh connection when writing or reading fails, then fills an
 * HttpReply whose header, json and error helpers read the stored headers and body. raw bypasses
 * both the kept connection and Beast's parser, sending bytes on a socket of its own.
 */
#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace havrel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Compares names case-insensitively and returns the first match; an absent header gives "".
std::string HttpReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (beast::iequals(k, name)) return v;
  return {};
}

Json HttpReply::json() const { return parseJson(body).value_or(Json()); }

// Returns "" when the body is not JSON, has no "error" field, or that field is not a string.
std::string HttpReply::error() const {
  Json parsed = json();
  const Json* e = parsed.find("error");
  return e && e->isString() ? e->asString() : std::string();
}

struct HttpClient::Impl {
  std::string host;
  int port;
  asio::io_context io;
  std::unique_ptr<tcp::socket> sock;
  // The buffer persists between requests because one read may pull in bytes beyond the current
  // response.
  beast::flat_buffer buffer;

  // Clearing the buffer keeps leftover bytes from a closed connection from being parsed as the
  // next reply.
  void connect() {
    sock = std::make_unique<tcp::socket>(io);
    tcp::resolver resolver(io);
    asio::connect(*sock, resolver.resolve(host, std::to_string(port)));
    buffer.clear();
  }
};

HttpClient::HttpClient(std::string host, int port) : impl_(std::make_unique<Impl>()) {
  impl_->host = std::move(host);
  impl_->port = port;
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpReply HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                              const Headers& headers) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!impl_->sock || !impl_->sock->is_open()) impl_->connect();
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    req.set(http::field::host, impl_->host + ":" + std::to_string(impl_->port));
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    // Content-Length is set when there is a body or the method is POST, so an empty POST sends
    // "Content-Length: 0" while a bodiless GET sends none.
    if (!body.empty() || method == "POST") req.prepare_payload();
    beast::error_code ec;
    http::write(*impl_->sock, req, ec);
    http::response_parser<http::string_body> parser;
    // Lifts the parser's default body size limit so large replies parse.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // A HEAD reply carries headers but no body; skip stops the parser from waiting for one.
    if (method == "HEAD") parser.skip(true);
    if (!ec) http::read(*impl_->sock, impl_->buffer, parser, ec);
    if (ec) {
      // A kept-alive connection the server closed: retry once on a new one.
      impl_->sock.reset();
      // The first failure retries on a new socket; a failure on that retry throws.
      if (attempt == 0) continue;
      throw std::runtime_error("http request failed: " + ec.message());
    }
    auto& res = parser.get();
    HttpReply reply;
    reply.status = res.result_int();
    for (const auto& f : res) reply.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    reply.body = res.body();
    // The server asked to close, so the next request opens a new connection.
    if (!res.keep_alive()) impl_->sock.reset();
    return reply;
  }
  // Never reached, since each attempt either returns, retries or throws.
  return {};
}

// Uses its own io_context and socket, so the kept connection is not affected.
std::string HttpClient::raw(const std::string& bytes) {
  asio::io_context io;
  tcp::socket s(io);
  tcp::resolver resolver(io);
  asio::connect(s, resolver.resolve(impl_->host, std::to_string(impl_->port)));
  beast::error_code ec;
  asio::write(s, asio::buffer(bytes), ec);
  std::string out;
  char buf[65536];
  // Each read gets one second: an asynchronous read run for at most that
  // long ends a quiet wait the same way on every platform (a receive
  // time-out on the socket does not: Asio waits on past it on POSIX).
  for (;;) {
    bool done = false;
    size_t n = 0;
    s.async_read_some(asio::buffer(buf), [&](const beast::error_code& e, size_t got) {
      ec = e;
      n = got;
      done = true;
    });
    // restart is needed because the previous run left the context stopped.
    io.restart();
    io.run_for(std::chrono::seconds(1));
    if (!done) {
      // Running the context until it empties lets the cancelled handler finish before buf, n and
      // ec go out of scope.
      s.close(ec);  // cancels the read; its handler still has to run
      io.restart();
      io.run();
      out.append(buf, n);  // nothing unless the read finished at that moment
      break;
    }
    out.append(buf, n);
    // An error, including end of file when the server closes, or an empty read ends the loop.
    if (ec || n == 0) break;
  }
  return out;
}

}  // namespace havrel::testing
