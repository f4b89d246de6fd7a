// The only translation unit of the bridge that includes Boost.Beast; Asio
// otherwise only reaches the platform layer.
#include "core/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/sockets.h"

namespace havrel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpListener {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::mutex mu;
  std::condition_variable idle;
  std::set<tcp::socket*> open;
  int active = 0;
  bool stopping = false;
};

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;
constexpr size_t kDrainLimit = 64 * 1024 * 1024;

std::string endpointText(const tcp::endpoint& ep) {
  auto addr = ep.address();
  std::string host = addr.to_string();
  if (addr.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

// System texts read in lower case inside the bridge's messages.
std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string escapePath(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

void sendPlain(tcp::socket& sock, http::status status, const std::string& text) {
  http::response<http::string_body> res{status, 11};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::connection, "close");
  res.body() = text;
  res.prepare_payload();
  beast::error_code ec;
  http::write(sock, res, ec);
}

// After refusing an oversized body, read and drop a bounded amount of what
// the client still sends so it can read the answer instead of a reset.
void drainBriefly(tcp::socket& sock) {
  beast::error_code ec;
  sock.shutdown(tcp::socket::shutdown_send, ec);
  platform::setReceiveTimeout(sock, std::chrono::milliseconds(200));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t total = 0;
  char buf[65536];
  while (total < kDrainLimit && std::chrono::steady_clock::now() < deadline) {
    size_t n = sock.read_some(asio::buffer(buf), ec);
    if (ec && ec != asio::error::try_again && ec != asio::error::would_block) break;
    total += n;
  }
}

// Splits a request target into its path and query. Absolute-form targets
// drop their scheme and authority.
bool splitTarget(std::string_view target, std::string& rawPath, std::string& rawQuery) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target == "*") {
    rawPath = "*";
    return true;
  }
  if (target.empty() || target[0] != '/') return false;
  size_t q = target.find('?');
  rawPath = std::string(target.substr(0, q));
  rawQuery = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
  return true;
}

void serveConnection(const std::shared_ptr<HttpListener>& listener, tcp::socket& sock, const HttpHandler& handler) {
  beast::error_code ec;
  std::string remote = endpointText(sock.remote_endpoint(ec));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    // No limit while reading the header: a declared length over 1 MiB must
    // reach the front door as "too large", not fail the header.
    parser.body_limit(boost::none);
    http::read_header(sock, buffer, parser, ec);
    if (ec) {
      if (ec == http::error::header_limit) sendPlain(sock, http::status::request_header_fields_too_large, "431 Request Header Fields Too Large");
      else if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != asio::error::connection_reset &&
               ec != asio::error::operation_aborted && ec != asio::error::bad_descriptor)
        sendPlain(sock, http::status::bad_request, "400 Bad Request");
      return;
    }
    auto& head = parser.get();
    HttpRequest req;
    req.method = std::string(head.method_string());
    req.remoteAddress = remote;
    for (const auto& field : head) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

    std::string rawPath;
    if (!splitTarget(head.target(), rawPath, req.rawQuery) ||
        (rawPath != "*" && !percentDecode(rawPath, false, req.path))) {
      sendPlain(sock, http::status::bad_request, "400 Bad Request");
      return;
    }
    if (rawPath == "*") req.path = "*";

    bool tooLarge = false;
    auto length = parser.content_length();
    if (length && *length > kMaxBodyBytes) {
      tooLarge = true;
    } else if (!parser.is_done()) {
      parser.body_limit(kMaxBodyBytes);
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, head.version()};
        http::write(sock, cont, ec);
        if (ec) return;
      }
      http::read(sock, buffer, parser, ec);
      if (ec == http::error::body_limit) tooLarge = true;
      else if (ec) return;  // the client went away mid-body
    }
    req.bodyTooLarge = tooLarge;
    if (!tooLarge) req.body = std::move(parser.get().body());

    HttpResponse res;
    if (req.method != "CONNECT" && req.path != "*" && cleanRequestPath(req.path) != req.path) {
      std::string location = escapePath(cleanRequestPath(req.path));
      if (!req.rawQuery.empty()) location += "?" + req.rawQuery;
      res.status = 301;
      res.setHeader("Location", location);
      res.setHeader("Content-Type", "text/html; charset=utf-8");
      if (req.method == "GET" || req.method == "HEAD") res.body = "<a href=\"" + location + "\">Moved Permanently</a>.\n\n";
    } else {
      handler(req, res);
    }

    http::response<http::string_body> out{static_cast<http::status>(res.status), head.version()};
    for (const auto& [k, v] : res.headers) out.set(k, v);
    if (req.method != "HEAD") out.body() = std::move(res.body);
    bool keepAlive = head.keep_alive() && !tooLarge;
    out.keep_alive(keepAlive);
    out.prepare_payload();
    http::write(sock, out, ec);
    if (ec) return;
    if (tooLarge) {
      drainBriefly(sock);
      return;
    }
    if (!keepAlive) {
      sock.shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
    std::lock_guard lock(listener->mu);
    if (listener->stopping) return;
  }
}

}  // namespace

Result<std::shared_ptr<HttpListener>> listenTcp(const std::string& host, const std::string& port) {
  auto listener = std::make_shared<HttpListener>();
  std::string where = "listen tcp " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  beast::error_code ec;
  tcp::resolver resolver(listener->io);
  auto results = resolver.resolve(host, port, tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || results.empty()) return fail(where + ": " + (ec ? lowerFirst(ec.message()) : "no address"));
  tcp::endpoint ep = results.begin()->endpoint();
  auto& acc = listener->acceptor;
  acc.open(ep.protocol(), ec);
  if (ec) return fail(where + ": socket: " + lowerFirst(ec.message()));
  ec = platform::setExclusiveBind(acc);
  if (ec) return fail(where + ": setsockopt: " + lowerFirst(ec.message()));
  acc.bind(ep, ec);
  if (ec) return fail(where + ": bind: " + lowerFirst(ec.message()));
  acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(where + ": listen: " + lowerFirst(ec.message()));
  return listener;
}

int boundPort(const HttpListener& listener) {
  beast::error_code ec;
  return listener.acceptor.local_endpoint(ec).port();
}

Status serveHttp(const std::shared_ptr<HttpListener>& listener, HttpHandler handler) {
  auto shared = std::make_shared<const HttpHandler>(std::move(handler));
  for (;;) {
    beast::error_code ec;
    tcp::socket sock(listener->io);
    listener->acceptor.accept(sock, ec);
    {
      std::lock_guard lock(listener->mu);
      if (listener->stopping) return {};
    }
    if (ec) {
      if (ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
          ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        // Transient: back off briefly and keep serving.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      return fail("accept: " + lowerFirst(ec.message()));
    }
    sock.set_option(tcp::no_delay(true), ec);
    {
      std::lock_guard lock(listener->mu);
      ++listener->active;
    }
    std::thread([listener, shared, s = std::move(sock)]() mutable {
      {
        std::lock_guard lock(listener->mu);
        listener->open.insert(&s);
      }
      serveConnection(listener, s, *shared);
      std::lock_guard lock(listener->mu);
      listener->open.erase(&s);
      if (--listener->active == 0) listener->idle.notify_all();
    }).detach();
  }
}

void stopServing(HttpListener& listener) {
  std::unique_lock lock(listener.mu);
  listener.stopping = true;
  beast::error_code ec;
  listener.acceptor.cancel(ec);
  platform::wakeBlockedAccept(listener.acceptor);
  // A read blocked on a kept-alive connection wakes on shutdown on POSIX
  // systems but only when cancelled on Windows (shutdown leaves it waiting
  // there); each is harmless where the other does the work.
  for (auto* s : listener.open) {
    s->shutdown(tcp::socket::shutdown_both, ec);
    s->cancel(ec);
  }
  listener.idle.wait(lock, [&] { return listener.active == 0; });
  listener.acceptor.close(ec);
}

}  // namespace havrel
