// The only translation unit of the bridge that includes Boost.Beast; Asio
// otherwise only reaches the platform layer.
//
// One I/O thread runs the io_context: it accepts, reads each request's
// header and body, arms each connection's deadline and writes the answers.
// Handlers run on threads of their own and post their answer back. All
// connection state below is touched only on the I/O thread, except the
// count of running handlers (under HttpListener::mu).
#include "core/http_server.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "core/address.h"
#include "platform/sockets.h"

namespace havrel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
class Connection;
}  // namespace

struct HttpListener : std::enable_shared_from_this<HttpListener> {
  // Every open connection, the one whose last byte went in or out longest
  // ago first. Declared before io: connections still queued in io when it
  // is destroyed take themselves off this list.
  std::list<Connection*> connections;
  size_t bufferedBytes = 0;  // held by requests still being read

  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};  // the pause after a failed accept

  std::shared_ptr<const HttpHandler> handler;
  HttpServerLimits limits;
  Status outcome;  // an accept failure that ended serving
  std::atomic<bool> stopping{false};

  std::mutex mu;
  std::condition_variable idle;
  int running = 0;  // handlers running now
};

namespace {

constexpr size_t kHeaderLimit = 64 * 1024;
constexpr size_t kDrainLimit = 64 * 1024 * 1024;
constexpr size_t kReadSize = 64 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string endpointText(const tcp::endpoint& ep) {
  auto addr = ep.address();
  return listenAddress(addr.to_string(), std::to_string(ep.port()));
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

bool startDetachedThread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::exception&) {  // std::system_error when the system has no thread to give
    return false;
  }
}

using Answer = http::response<http::string_body>;

Answer plainAnswer(http::status status, std::string text) {
  Answer out{status, 11};
  out.set(http::field::content_type, "text/plain; charset=utf-8");
  out.body() = std::move(text);
  out.keep_alive(false);
  out.prepare_payload();
  return out;
}

// What a connection is doing; it decides what its deadline means.
enum class Phase {
  Idle,       // waiting for a request's first byte
  Header,     // reading a header block
  Body,       // reading a body of at most 1 MiB
  Handler,    // the handler runs on its own thread; no deadline
  Writing,    // sending an answer
  Streaming,  // a streamed answer: its producer runs; a deadline only while a write is under way
  Lingering,  // answer sent, input drained briefly before the close
  Closed,
};

bool evictIdlest(HttpListener& server, const Connection* spare, bool onlyHolders);

// Between a streaming handler's thread and its connection: how far the
// writes have gone, and whether the connection can take more.
struct StreamChannel {
  std::mutex mu;
  std::condition_variable changed;
  bool closed = false;     // no further byte will be sent
  uint64_t requested = 0;  // writes handed to the I/O thread
  uint64_t sent = 0;       // writes completed
};

void closeChannel(StreamChannel& channel) {
  std::lock_guard lock(channel.mu);
  channel.closed = true;
  channel.changed.notify_all();
}

// One accepted connection: a read-handle-write loop driven by completion
// handlers on the I/O thread. Pending operations and a running handler
// keep it alive through shared pointers.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpListener& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), timer_(server.io) {
    beast::error_code ec;
    remote_ = endpointText(socket_.remote_endpoint(ec));
    server_.connections.push_back(this);
    slot_ = std::prev(server_.connections.end());
  }

  ~Connection() {
    // Only when io itself goes away with this connection's steps still
    // queued; every other ending goes through close().
    if (phase_ != Phase::Closed) unlink();
  }

  void start() { waitForRequest(); }

  bool busy() const { return phase_ == Phase::Handler || phase_ == Phase::Streaming; }
  bool holdsBytes() const { return held_ > 0; }

  void close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    disarm();
    beast::error_code ec;
    socket_.close(ec);
    unlink();
    if (channel_) closeChannel(*channel_);
  }

  // A streaming handler's status and headers, back on the I/O thread: they
  // go out first, then the writes the producer posts, in order.
  void onStreamStart(HttpResponse res, std::shared_ptr<StreamChannel> channel) {
    if (phase_ != Phase::Handler) return closeChannel(*channel);  // closed while the handler ran
    phase_ = Phase::Streaming;
    channel_ = std::move(channel);
    auto status = static_cast<http::status>(res.status);
    std::string head = "HTTP/1." + std::to_string(version_ % 10) + " " + std::to_string(res.status) + " " +
                       std::string(http::obsolete_reason(status)) + "\r\n";
    for (const auto& [k, v] : res.headers) head += k + ": " + v + "\r\n";
    head += "Connection: close\r\n\r\n";
    pending_.push_back({std::move(head), 0});
    if (headRequest_) {
      closeChannel(*channel_);
      streamEnding_ = true;
    }
    nextStreamWrite();
    watchPeer();
  }

  // One write of the producer (sequence number seq), on the I/O thread.
  void onStreamBytes(std::string bytes, uint64_t seq) {
    if (phase_ != Phase::Streaming) return;
    pending_.push_back({std::move(bytes), seq});
    if (pending_.size() == 1) nextStreamWrite();
  }

  // The producer returned: close once what it wrote is sent.
  void onStreamEnd() {
    if (phase_ != Phase::Streaming) return;
    streamEnding_ = true;
    if (pending_.empty()) linger();
  }

  // The handler's answer, back on the I/O thread.
  void onHandled(HttpResponse res) {
    if (phase_ != Phase::Handler) return;  // closed while the handler ran
    Answer out{static_cast<http::status>(res.status), version_};
    for (const auto& [k, v] : res.headers) out.set(k, v);
    if (!headRequest_) out.body() = std::move(res.body);
    out.keep_alive(keepAlive_);
    out.prepare_payload();
    send(std::move(out), !keepAlive_);
  }

 private:
  void unlink() {
    server_.connections.erase(slot_);
    server_.bufferedBytes -= held_;
    held_ = 0;
  }

  // A byte went in or out: this connection becomes the least idle.
  void touch() { server_.connections.splice(server_.connections.end(), server_.connections, slot_); }

  // Re-counts what this connection holds for a request under way and, over
  // the budget, closes the idlest other connections that hold something.
  void account() {
    size_t now = buffer_.capacity() + (parser_ ? parser_->get().body().capacity() : 0);
    server_.bufferedBytes = server_.bufferedBytes - held_ + now;
    held_ = now;
    while (server_.bufferedBytes > server_.limits.maxBufferedBytes && evictIdlest(server_, this, true)) {
    }
  }

  void arm(std::chrono::milliseconds after) {
    unsigned generation = ++timerGeneration_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation](const beast::error_code&) {
      if (generation == self->timerGeneration_ && self->phase_ != Phase::Closed) self->onDeadline();
    });
  }

  void disarm() {
    ++timerGeneration_;
    timer_.cancel();
  }

  void onDeadline() {
    switch (phase_) {
      case Phase::Header:
      case Phase::Body: {
        if (continuePending_) return close();
        beast::error_code ec;
        socket_.cancel(ec);  // the read under way; its handler sees the phase change
        send(plainAnswer(http::status::request_timeout, "408 Request Timeout"), true);
        return;
      }
      case Phase::Idle:
      case Phase::Writing:
      case Phase::Streaming:
      case Phase::Lingering:
        return close();
      case Phase::Handler:
      case Phase::Closed:
        return;
    }
  }

  // Bytes left over from the previous request are the next one's start;
  // otherwise wait for a first byte without holding a buffer.
  void waitForRequest() {
    parser_.reset();
    tooLarge_ = false;
    if (buffer_.size() > 0) return beginHeader();
    buffer_.shrink_to_fit();
    account();
    phase_ = Phase::Idle;
    arm(server_.limits.idleTimeout);
    readPending_ = true;
    socket_.async_read_some(
        asio::buffer(&probe_, 1),
        [self = shared_from_this()](const beast::error_code& ec, size_t n) { self->onFirstByte(ec, n); });
  }

  void onFirstByte(const beast::error_code& ec, size_t n) {
    readPending_ = false;
    if (phase_ != Phase::Idle) return;
    if (ec || n == 0) return close();
    buffer_.commit(asio::buffer_copy(buffer_.prepare(1), asio::buffer(&probe_, 1)));
    touch();
    beginHeader();
  }

  void beginHeader() {
    phase_ = Phase::Header;
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // No limit while reading the header: a declared length over 1 MiB must
    // reach the handler as "too large", not fail the header.
    parser_->body_limit(boost::none);
    arm(server_.limits.headerTimeout);
    continueReading();
  }

  // Feeds what is buffered to the parser: success once the header (in
  // Header) or the whole message (in Body) is parsed, need_more when more
  // bytes must be read, or the parse error.
  beast::error_code parseBuffered() {
    beast::error_code ec;
    for (;;) {
      if (phase_ == Phase::Header ? parser_->is_header_done() : parser_->is_done()) return {};
      if (buffer_.size() == 0) return http::error::need_more;
      size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec) return ec;
      if (used == 0) return http::error::need_more;
    }
  }

  void continueReading() {
    beast::error_code ec = parseBuffered();
    if (ec == http::error::need_more) {
      size_t size = beast::read_size(buffer_, kReadSize);
      // A body comes in big reads (the header in small ones, so that a slow
      // client holds little).
      if (phase_ == Phase::Body)
        size = std::max(size, std::min<size_t>(kReadSize, parser_->content_length_remaining().value_or(kReadSize)));
      auto space = buffer_.prepare(size);
      account();
      readPending_ = true;
      socket_.async_read_some(
          space, [self = shared_from_this()](const beast::error_code& e, size_t n) { self->onRead(e, n); });
      return;
    }
    if (phase_ == Phase::Header) {
      if (ec == http::error::header_limit)
        return send(plainAnswer(http::status::request_header_fields_too_large, "431 Request Header Fields Too Large"),
                    true);
      if (ec) return send(plainAnswer(http::status::bad_request, "400 Bad Request"), true);
      return onHeader();
    }
    if (ec == http::error::body_limit) {
      tooLarge_ = true;
    } else if (ec) {
      return close();  // a broken chunked body
    }
    dispatch();
  }

  void onRead(const beast::error_code& ec, size_t n) {
    readPending_ = false;
    if (phase_ == Phase::Lingering) return drainSome();  // the read a time-out cancelled
    if (phase_ != Phase::Header && phase_ != Phase::Body) return;
    buffer_.commit(n);
    if (n > 0) touch();
    // The end of input or an error: a client that went away, mid-header or
    // mid-body, gets no answer.
    if (ec) return close();
    continueReading();
  }

  void onHeader() {
    auto& head = parser_->get();
    version_ = head.version();
    // HTTP/1.0 may leave the Host header out; HTTP/1.1 may not. Which hosts
    // are welcome is the front door's business.
    if (version_ >= 11 && head.find(http::field::host) == head.end())
      return send(plainAnswer(http::status::bad_request, "400 Bad Request"), true);

    request_ = HttpRequest();
    request_.method = std::string(head.method_string());
    request_.remoteAddress = remote_;
    for (const auto& field : head)
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    std::string rawPath;
    if (!splitTarget(head.target(), rawPath, request_.rawQuery) ||
        (rawPath != "*" && !percentDecode(rawPath, false, request_.path)))
      return send(plainAnswer(http::status::bad_request, "400 Bad Request"), true);
    if (rawPath == "*") request_.path = "*";

    auto length = parser_->content_length();
    if (length && *length > kMaxBodyBytes) {
      tooLarge_ = true;  // refused unread
      return dispatch();
    }
    if (parser_->is_done()) return dispatch();
    parser_->body_limit(kMaxBodyBytes);
    phase_ = Phase::Body;
    arm(server_.limits.bodyTimeout);
    if (!beast::iequals(head[http::field::expect], "100-continue")) return continueReading();
    continuePending_ = true;
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](const beast::error_code& ec, size_t) {
                        self->continuePending_ = false;
                        if (self->phase_ != Phase::Body) return;
                        if (ec) return self->close();
                        self->continueReading();
                      });
  }

  // The request is complete (or refused as too large): answer the redirect
  // here, or hand it to the handler on a thread of its own.
  void dispatch() {
    phase_ = Phase::Handler;
    disarm();
    keepAlive_ = parser_->get().keep_alive() && !tooLarge_;
    headRequest_ = request_.method == "HEAD";
    request_.bodyTooLarge = tooLarge_;
    if (!tooLarge_) request_.body = std::move(parser_->get().body());
    parser_.reset();
    account();

    if (request_.method != "CONNECT" && request_.path != "*" && cleanRequestPath(request_.path) != request_.path) {
      std::string location = escapePath(cleanRequestPath(request_.path));
      if (!request_.rawQuery.empty()) location += "?" + request_.rawQuery;
      HttpResponse res;
      res.status = 301;
      res.setHeader("Location", location);
      res.setHeader("Content-Type", "text/html; charset=utf-8");
      if (request_.method == "GET" || request_.method == "HEAD")
        res.body = "<a href=\"" + location + "\">Moved Permanently</a>.\n\n";
      request_ = HttpRequest();
      return onHandled(std::move(res));
    }

    auto listener = server_.shared_from_this();
    {
      std::lock_guard lock(server_.mu);
      ++server_.running;
    }
    // Keeps io running until the handler's answer is posted, even when
    // every socket is closed meanwhile.
    auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(server_.io.get_executor());
    bool started = server_.limits.startThread(
        [listener, self = shared_from_this(), work, request = std::move(request_)]() mutable {
          HttpResponse res;
          try {
            (*listener->handler)(request, res);
          } catch (const std::exception&) {
            res = HttpResponse();
            res.status = 500;
          }
          if (res.stream) {
            auto produce = std::move(res.stream);
            res.stream = nullptr;
            auto channel = std::make_shared<StreamChannel>();
            asio::post(listener->io, [self, res = std::move(res), channel]() mutable {
              self->onStreamStart(std::move(res), channel);
            });
            ChannelWriter writer(*listener, self, channel);
            try {
              produce(writer);
            } catch (const std::exception&) {
              // The stream just ends early.
            }
            asio::post(listener->io, [self = std::move(self)] { self->onStreamEnd(); });
          } else {
            // The post takes the only reference this thread holds, so the
            // connection is never destroyed here.
            asio::post(listener->io,
                       [self = std::move(self), res = std::move(res)]() mutable { self->onHandled(std::move(res)); });
          }
          work->reset();
          std::lock_guard lock(listener->mu);
          if (--listener->running == 0) listener->idle.notify_all();
        });
    request_ = HttpRequest();
    if (started) return;
    {
      std::lock_guard lock(server_.mu);
      if (--server_.running == 0) server_.idle.notify_all();
    }
    send(plainAnswer(http::status::service_unavailable, "503 Service Unavailable"), true);
  }

  void send(Answer answer, bool closeAfter) {
    phase_ = Phase::Writing;
    closeAfter_ = closeAfter;
    outgoing_ = std::make_unique<Outgoing>(std::move(answer));
    touch();
    writeSome();
  }

  void writeSome() {
    arm(server_.limits.writeTimeout);
    http::async_write_some(
        socket_, outgoing_->writer,
        [self = shared_from_this()](const beast::error_code& ec, size_t n) { self->onWritten(ec, n); });
  }

  void onWritten(const beast::error_code& ec, size_t n) {
    if (phase_ != Phase::Writing) return;
    if (ec) return close();
    if (n > 0) touch();
    if (!outgoing_->writer.is_done()) return writeSome();
    outgoing_.reset();
    if (closeAfter_) return linger();
    waitForRequest();
  }

  // Stops sending, then reads and drops what the client still sends for a
  // moment, so that it reads the answer rather than a reset.
  void linger() {
    phase_ = Phase::Lingering;
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    parser_.reset();
    arm(server_.limits.lingerTime);
    // A read that a time-out cancelled may still be under way (cancelling
    // is asynchronous on some systems): its completion starts the drain,
    // so that its buffer is never moved beneath it.
    if (!readPending_) drainSome();
  }

  void drainSome() {
    buffer_.clear();
    // A refused upload may be large: drain it in big reads.
    auto space = buffer_.prepare(tooLarge_ ? kReadSize : 512);
    account();
    readPending_ = true;
    socket_.async_read_some(space, [self = shared_from_this()](const beast::error_code& ec, size_t n) {
      self->readPending_ = false;
      if (self->phase_ != Phase::Lingering) return;
      self->drained_ += n;
      if (ec || self->drained_ >= kDrainLimit) return self->close();
      self->drainSome();
    });
  }

  void nextStreamWrite() {
    if (pending_.empty()) {
      disarm();  // nothing to send: the stream may stay quiet as long as its producer likes
      if (streamEnding_) linger();
      return;
    }
    arm(server_.limits.writeTimeout);
    const std::string& bytes = pending_.front().first;
    asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                      [self = shared_from_this()](const beast::error_code& ec, size_t) { self->onStreamWritten(ec); });
  }

  void onStreamWritten(const beast::error_code& ec) {
    if (phase_ != Phase::Streaming) return;
    if (ec) return close();
    touch();
    uint64_t seq = pending_.front().second;
    pending_.pop_front();
    if (seq > 0) {
      std::lock_guard lock(channel_->mu);
      channel_->sent = seq;
      channel_->changed.notify_all();
    }
    nextStreamWrite();
  }

  // While streaming, a read tells when the peer goes away; what it sends is
  // dropped.
  void watchPeer() {
    buffer_.clear();
    auto space = buffer_.prepare(512);
    readPending_ = true;
    socket_.async_read_some(space, [self = shared_from_this()](const beast::error_code& ec, size_t) {
      self->readPending_ = false;
      if (self->phase_ == Phase::Lingering) return self->drainSome();
      if (self->phase_ != Phase::Streaming) return;
      if (ec) return self->close();
      self->watchPeer();
    });
  }

  // The writer a streaming handler's producer gets: each write is posted to
  // the I/O thread and waited for.
  class ChannelWriter : public HttpStreamWriter {
   public:
    ChannelWriter(HttpListener& server, std::shared_ptr<Connection> connection, std::shared_ptr<StreamChannel> channel)
        : server_(server), connection_(std::move(connection)), channel_(std::move(channel)) {}

    bool write(std::string_view bytes) override {
      uint64_t seq;
      {
        std::lock_guard lock(channel_->mu);
        if (channel_->closed) return false;
        seq = ++channel_->requested;
      }
      asio::post(server_.io, [connection = connection_, data = std::string(bytes), seq]() mutable {
        connection->onStreamBytes(std::move(data), seq);
      });
      std::unique_lock lock(channel_->mu);
      channel_->changed.wait(lock, [&] { return channel_->closed || channel_->sent >= seq; });
      return channel_->sent >= seq;
    }

    bool open() const override {
      std::lock_guard lock(channel_->mu);
      return !channel_->closed;
    }

   private:
    HttpListener& server_;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<StreamChannel> channel_;
  };

  struct Outgoing {
    explicit Outgoing(Answer a) : answer(std::move(a)), writer(answer) {}
    Answer answer;
    http::response_serializer<http::string_body> writer;
  };

  HttpListener& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  unsigned timerGeneration_ = 0;
  std::list<Connection*>::iterator slot_;
  std::string remote_;
  Phase phase_ = Phase::Idle;
  size_t held_ = 0;  // this connection's share of server_.bufferedBytes

  char probe_ = 0;  // the first byte of a request, read without a buffer
  bool readPending_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  unsigned version_ = 11;
  bool tooLarge_ = false;
  bool keepAlive_ = false;
  bool headRequest_ = false;
  bool continuePending_ = false;

  std::unique_ptr<Outgoing> outgoing_;
  bool closeAfter_ = false;

  std::shared_ptr<StreamChannel> channel_;  // set while streaming
  std::deque<std::pair<std::string, uint64_t>> pending_;  // stream bytes to send, with their write's number (0: the head)
  bool streamEnding_ = false;
  size_t drained_ = 0;
};

// Closes the connection whose last byte came longest ago, never one whose
// handler runs nor `spare`; onlyHolders limits it to connections holding
// request bytes. False when there was none to close.
bool evictIdlest(HttpListener& server, const Connection* spare, bool onlyHolders) {
  for (Connection* c : server.connections) {
    if (c == spare || c->busy() || (onlyHolders && !c->holdsBytes())) continue;
    c->close();
    return true;
  }
  return false;
}

void closeEverything(HttpListener& server) {
  beast::error_code ec;
  server.acceptor.close(ec);
  server.retry.cancel();
  while (!server.connections.empty()) server.connections.front()->close();
}

void acceptNext(HttpListener& server);

void acceptLater(HttpListener& server, std::chrono::milliseconds pause) {
  server.retry.expires_after(pause);
  server.retry.async_wait([&server](const beast::error_code& ec) {
    if (!ec && !server.stopping) acceptNext(server);
  });
}

bool outOfDescriptorsOrMemory(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

// The listening socket itself is gone or unusable: retrying cannot help.
bool listenerBroken(const beast::error_code& ec) {
  return ec == asio::error::bad_descriptor || ec == asio::error::not_socket || ec == asio::error::invalid_argument;
}

void onAccept(HttpListener& server, const beast::error_code& ec, tcp::socket socket) {
  if (server.stopping) return;
  if (ec) {
    if (outOfDescriptorsOrMemory(ec)) {
      // Room for the waiting connection comes from the idlest one; with
      // none to close, wait for handlers to finish.
      if (evictIdlest(server, nullptr, false)) return acceptNext(server);
      return acceptLater(server, std::chrono::milliseconds(50));
    }
    if (listenerBroken(ec)) {
      server.outcome = fail("accept: " + lowerFirst(ec.message()));
      return closeEverything(server);
    }
    return acceptLater(server, std::chrono::milliseconds(10));  // e.g. a connection aborted before accept
  }
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (server.connections.size() >= server.limits.maxConnections && !evictIdlest(server, nullptr, false)) {
    socket.close(ignored);  // every slot runs a handler
  } else {
    std::make_shared<Connection>(server, std::move(socket))->start();
  }
  acceptNext(server);
}

void acceptNext(HttpListener& server) {
  server.acceptor.async_accept(
      [&server](const beast::error_code& ec, tcp::socket socket) { onAccept(server, ec, std::move(socket)); });
}

}  // namespace

Result<std::shared_ptr<HttpListener>> listenTcp(const std::string& host, const std::string& port) {
  auto listener = std::make_shared<HttpListener>();
  std::string where = "listen tcp " + listenAddress(host, port);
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

Status serveHttp(const std::shared_ptr<HttpListener>& listener, HttpHandler handler, const HttpServerLimits& limits) {
  HttpListener& server = *listener;
  server.handler = std::make_shared<const HttpHandler>(std::move(handler));
  server.limits = limits;
  if (!server.limits.startThread) server.limits.startThread = startDetachedThread;
  if (server.stopping) {
    beast::error_code ec;
    server.acceptor.close(ec);
    return {};
  }
  acceptNext(server);
  for (;;) {
    try {
      server.io.run();
      break;
    } catch (const std::exception&) {
      // A step that threw (a failed allocation) ends only its own
      // connection, whose references went with the unwound handler.
    }
  }
  return server.outcome;
}

void stopServing(HttpListener& listener) {
  listener.stopping = true;
  asio::post(listener.io, [&listener] { closeEverything(listener); });
  std::unique_lock lock(listener.mu);
  listener.idle.wait(lock, [&] { return listener.running == 0; });
}

}  // namespace havrel
