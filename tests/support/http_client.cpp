#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <sys/time.h>

namespace havrel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string HttpReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (beast::iequals(k, name)) return v;
  return {};
}

Json HttpReply::json() const { return parseJson(body).value_or(Json()); }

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
  beast::flat_buffer buffer;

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
    if (!body.empty() || method == "POST") req.prepare_payload();
    beast::error_code ec;
    http::write(*impl_->sock, req, ec);
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (method == "HEAD") parser.skip(true);
    if (!ec) http::read(*impl_->sock, impl_->buffer, parser, ec);
    if (ec) {
      // A kept-alive connection the server closed: retry once on a new one.
      impl_->sock.reset();
      if (attempt == 0) continue;
      throw std::runtime_error("http request failed: " + ec.message());
    }
    auto& res = parser.get();
    HttpReply reply;
    reply.status = res.result_int();
    for (const auto& f : res) reply.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    reply.body = res.body();
    if (!res.keep_alive()) impl_->sock.reset();
    return reply;
  }
  return {};
}

std::string HttpClient::raw(const std::string& bytes) {
  tcp::socket s(impl_->io);
  tcp::resolver resolver(impl_->io);
  asio::connect(s, resolver.resolve(impl_->host, std::to_string(impl_->port)));
  timeval tv{1, 0};
  setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  beast::error_code ec;
  asio::write(s, asio::buffer(bytes), ec);
  std::string out;
  char buf[65536];
  // Plain recv: the receive time-out ends a quiet wait.
  for (;;) {
    ssize_t n = ::recv(s.native_handle(), buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace havrel::testing
