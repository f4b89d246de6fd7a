// The HTTP server's connections, against a server on a free loopback port
// with a small handler and short time-outs: idle and header deadlines, many
// idle and slow clients, the connection cap and the buffered-bytes budget,
// the Host rule, oversized bodies, failed thread starts, stopping.
#include "core/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"

namespace havrel {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using testing::HttpClient;

// A raw client connection: exact bytes out, whatever comes back.
class Raw {
 public:
  Raw(asio::io_context& io, int port) : io_(io), socket_(io) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
  }

  // False once the server has gone away.
  bool send(std::string_view bytes) {
    boost::system::error_code ec;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  // Reads until the server closes the connection (closed) or nothing comes
  // for `quiet`.
  struct Received {
    std::string text;
    bool closed = false;
  };
  Received read(std::chrono::milliseconds quiet) {
    Received got;
    char buf[65536];
    for (;;) {
      bool done = false;
      size_t n = 0;
      boost::system::error_code ec;
      socket_.async_read_some(asio::buffer(buf), [&](const boost::system::error_code& e, size_t count) {
        ec = e;
        n = count;
        done = true;
      });
      io_.restart();
      io_.run_for(quiet);
      if (!done) {
        socket_.cancel(ec);  // its handler still has to run
        io_.restart();
        io_.run();
        got.text.append(buf, n);
        return got;
      }
      got.text.append(buf, n);
      if (ec) {
        got.closed = true;
        return got;
      }
    }
  }

  // Reads until the server closes the connection; a quiet spell of 10 s
  // counts as "still open" so that a fault fails instead of hanging.
  Received readToClose() { return read(10s); }

 private:
  asio::io_context& io_;
  tcp::socket socket_;
};

// A handler that answers "METHOD PATH body=<bytes> tooLarge=<0|1>" and
// counts its calls; "/block" waits until released.
struct Echo {
  std::mutex mu;
  std::condition_variable changed;
  int calls = 0;
  bool blocked = false;  // a "/block" call is waiting
  bool released = false;

  HttpHandler handler() {
    return [this](const HttpRequest& req, HttpResponse& res) {
      std::unique_lock lock(mu);
      ++calls;
      if (req.path == "/block") {
        blocked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      }
      res.status = 200;
      res.setHeader("Content-Type", "text/plain");
      res.body = req.method + " " + req.path + " body=" + std::to_string(req.body.size()) +
                 " tooLarge=" + (req.bodyTooLarge ? "1" : "0");
    };
  }
  void waitUntilBlocked() {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return blocked; });
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    changed.notify_all();
  }
  int callCount() {
    std::lock_guard lock(mu);
    return calls;
  }
};

// The server on 127.0.0.1 and a free port, served on a thread of its own.
class Served {
 public:
  explicit Served(HttpHandler handler, HttpServerLimits limits = {}) {
    auto listener = listenTcp("127.0.0.1", "0");
    if (!listener) throw std::runtime_error(listener.error().message);
    listener_ = *listener;
    port_ = boundPort(*listener_);
    thread_ = std::thread([this, handler = std::move(handler), limits] {
      auto served = serveHttp(listener_, handler, limits);
      outcome_ = served ? "ok" : served.error().message;
    });
  }
  ~Served() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    stopServing(*listener_);
    thread_.join();
  }
  int port() const { return port_; }
  const std::string& outcome() const { return outcome_; }
  testing::HttpReply get(const std::string& target) { return HttpClient("127.0.0.1", port_).request("GET", target); }

 private:
  std::shared_ptr<HttpListener> listener_;
  std::thread thread_;
  int port_ = 0;
  std::string outcome_;
};

HttpServerLimits shortLimits() {
  HttpServerLimits limits;
  limits.idleTimeout = 60s;
  limits.headerTimeout = 60s;
  limits.bodyTimeout = 60s;
  limits.writeTimeout = 60s;
  return limits;
}

TEST(HttpServer, AKeptAliveConnectionClosesAfterTheIdleTimeout) {
  Echo echo;
  auto limits = shortLimits();
  limits.idleTimeout = 1s;
  Served server(echo.handler(), limits);
  asio::io_context io;

  // Never a byte: closed without an answer.
  Raw silent(io, server.port());
  auto quiet = silent.readToClose();
  EXPECT_TRUE(quiet.closed);
  EXPECT_EQ(quiet.text, "");

  // Two requests on one connection, then silence: closed without a word.
  Raw kept(io, server.port());
  ASSERT_TRUE(kept.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto first = kept.read(300ms);
  EXPECT_NE(first.text.find("GET /one body=0"), std::string::npos) << first.text;
  EXPECT_FALSE(first.closed);
  ASSERT_TRUE(kept.send("GET /two HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto rest = kept.readToClose();
  EXPECT_NE(rest.text.find("GET /two body=0"), std::string::npos) << rest.text;
  EXPECT_EQ(rest.text.find("408"), std::string::npos) << rest.text;
  EXPECT_TRUE(rest.closed);
  EXPECT_EQ(echo.callCount(), 2);
}

TEST(HttpServer, ARequestNotCompleteInTimeGets408AndTheClose) {
  struct Case {
    const char* name;
    std::string bytes;
    int answers;  // complete requests before the late one
  } cases[] = {
      {"header without its end", "GET / HTTP/1.1\r\nHost: x\r\n", 0},
      {"body shorter than its length", "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", 0},
      // Bytes already there after an answer are the next request's first
      // byte: its header deadline runs, not the (long) idle one.
      {"pipelined request cut short", "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTT", 1},
  };
  for (const auto& c : cases) {
    Echo echo;
    auto limits = shortLimits();
    limits.headerTimeout = 300ms;
    limits.bodyTimeout = 300ms;
    Served server(echo.handler(), limits);
    asio::io_context io;
    Raw client(io, server.port());
    ASSERT_TRUE(client.send(c.bytes)) << c.name;
    auto got = client.readToClose();
    EXPECT_TRUE(got.closed) << c.name;
    EXPECT_NE(got.text.find("HTTP/1.1 408 Request Timeout"), std::string::npos) << c.name << ": " << got.text;
    EXPECT_EQ(echo.callCount(), c.answers) << c.name;
    if (c.answers) {
      EXPECT_NE(got.text.find("GET /a body=0"), std::string::npos) << got.text;
    }
  }
}

TEST(HttpServer, ATricklingHeaderIsCutFromItsFirstByte) {
  Echo echo;
  auto limits = shortLimits();
  limits.headerTimeout = 500ms;
  Served server(echo.handler(), limits);
  asio::io_context io;
  Raw client(io, server.port());
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  // One byte every 50 ms would keep a per-read time-out from ever firing;
  // 400 of them take 20 s, far past the header deadline.
  std::string got;
  bool closed = false;
  int sent = 0;
  for (; sent < 400 && !closed; ++sent) {
    client.send("a");
    auto r = client.read(50ms);
    got += r.text;
    closed = r.closed;
  }
  EXPECT_TRUE(closed) << "still open after " << sent << " bytes";
  EXPECT_NE(got.find("408 Request Timeout"), std::string::npos) << got;
  EXPECT_EQ(echo.callCount(), 0);
}

TEST(HttpServer, ManyIdleAndSlowClientsLeaveRoomForOthers) {
  Echo echo;
  Served server(echo.handler());  // the production time-outs
  asio::io_context io;
  std::vector<std::unique_ptr<Raw>> crowd;
  for (int i = 0; i < 300; ++i) {
    crowd.push_back(std::make_unique<Raw>(io, server.port()));
    if (i % 2) crowd.back()->send("GET /slow HTTP/1.1\r\nHost: x\r\nX-Never: ends");
  }
  for (int i = 0; i < 5; ++i) {
    auto reply = server.get("/normal");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "GET /normal body=0 tooLarge=0");
  }
  crowd.clear();
  EXPECT_EQ(server.get("/after").status, 200);
  EXPECT_EQ(echo.callCount(), 6);
}

TEST(HttpServer, AtTheCapTheIdlestClosesButNeverARunningHandler) {
  Echo echo;
  auto limits = shortLimits();
  limits.maxConnections = 8;
  Served server(echo.handler(), limits);
  asio::io_context io;
  // The oldest connection runs a handler that waits.
  Raw busy(io, server.port());
  ASSERT_TRUE(busy.send("GET /block HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  echo.waitUntilBlocked();
  std::vector<std::unique_ptr<Raw>> idle;
  // Accepted in the order they connect: the first is the idlest.
  for (int i = 0; i < 7; ++i) idle.push_back(std::make_unique<Raw>(io, server.port()));
  // The ninth connection is served; the idlest one without a handler made room.
  EXPECT_EQ(server.get("/ninth").status, 200);
  auto evicted = idle.front()->readToClose();
  EXPECT_TRUE(evicted.closed);
  EXPECT_EQ(evicted.text, "");
  ASSERT_TRUE(idle.back()->send("GET /last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_NE(idle.back()->readToClose().text.find("GET /last body=0"), std::string::npos);
  echo.release();
  EXPECT_NE(busy.readToClose().text.find("GET /block body=0"), std::string::npos);
}

TEST(HttpServer, OverTheBufferedBytesBudgetTheIdlestUploadCloses) {
  Echo echo;
  auto limits = shortLimits();
  limits.maxBufferedBytes = 3u << 20;
  Served server(echo.handler(), limits);
  asio::io_context io;
  // Four uploads that announce 1 MiB and stall: each holds room for it.
  std::vector<std::unique_ptr<Raw>> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(std::make_unique<Raw>(io, server.port()));
    stalled.back()->send("POST /up HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 1048576\r\n\r\nabc");
    std::this_thread::sleep_for(50ms);
  }
  auto whole = HttpClient("127.0.0.1", server.port()).request("POST", "/whole", std::string(kMaxBodyBytes, 'w'));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "POST /whole body=1048576 tooLarge=0");
  auto oldest = stalled.front()->readToClose();
  EXPECT_TRUE(oldest.closed);
  EXPECT_EQ(oldest.text, "");
  // The newest stalled upload was left alone and completes.
  ASSERT_TRUE(stalled.back()->send(std::string(kMaxBodyBytes - 3, 'u')));
  EXPECT_NE(stalled.back()->readToClose().text.find("POST /up body=1048576 tooLarge=0"), std::string::npos);
}

TEST(HttpServer, HostHeaderRulesAndHead) {
  struct Case {
    const char* request;
    const char* status;
    bool reachesHandler;
  } cases[] = {
      {"GET /h HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
      {"GET /h HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", true},
      {"GET /h HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", true},
  };
  for (const auto& c : cases) {
    Echo echo;
    auto limits = shortLimits();
    limits.idleTimeout = 300ms;
    Served server(echo.handler(), limits);
    asio::io_context io;
    Raw client(io, server.port());
    ASSERT_TRUE(client.send(c.request));
    auto got = client.readToClose();
    EXPECT_TRUE(got.text.starts_with(c.status)) << c.request << " -> " << got.text;
    EXPECT_EQ(echo.callCount(), c.reachesHandler ? 1 : 0) << c.request;
  }

  // HEAD is handed on and answered without the body the handler wrote.
  Echo echo;
  Served server(echo.handler());
  asio::io_context io;
  Raw client(io, server.port());
  ASSERT_TRUE(client.send("HEAD /h HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
  auto got = client.readToClose();
  ASSERT_TRUE(got.text.starts_with("HTTP/1.1 200 OK")) << got.text;
  EXPECT_TRUE(got.text.ends_with("\r\n\r\n")) << got.text;
  EXPECT_EQ(echo.callCount(), 1);
}

TEST(HttpServer, BodiesOverOneMebibyteAreRefusedUnread) {
  std::string chunked;
  for (int i = 0; i < 17; ++i) chunked += "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* seen;
  } cases[] = {
      {"declared length over the limit",
       "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\n" + std::string(2097152, 'b'),
       "POST /up body=0 tooLarge=1"},
      {"chunks adding up past the limit",
       "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, "POST /up body=0 tooLarge=1"},
      {"exactly the limit",
       "POST /up HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 1048576\r\n\r\n" +
           std::string(kMaxBodyBytes, 'b'),
       "POST /up body=1048576 tooLarge=0"},
  };
  Echo echo;
  Served server(echo.handler());
  for (const auto& c : cases) {
    asio::io_context io;
    Raw client(io, server.port());
    // An oversized body is drained while the answer waits to be read.
    ASSERT_TRUE(client.send(c.request)) << c.name;
    auto got = client.readToClose();
    EXPECT_TRUE(got.closed) << c.name;
    EXPECT_NE(got.text.find(c.seen), std::string::npos) << c.name << ": " << got.text;
  }
  EXPECT_EQ(server.get("/after").status, 200);
}

TEST(HttpServer, AFailedThreadStartAnswers503AndServingGoesOn) {
  Echo echo;
  auto limits = shortLimits();
  std::atomic<int> starts = 0;
  limits.startThread = [&starts](std::function<void()> work) {
    if (starts++ == 0) return false;  // the system has no thread to give, once
    std::thread(std::move(work)).detach();
    return true;
  };
  Served server(echo.handler(), limits);
  asio::io_context io;
  Raw first(io, server.port());
  ASSERT_TRUE(first.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto refused = first.readToClose();
  EXPECT_TRUE(refused.text.starts_with("HTTP/1.1 503 Service Unavailable")) << refused.text;
  EXPECT_TRUE(refused.closed);
  auto next = server.get("/next");
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "GET /next body=0 tooLarge=0");
  EXPECT_EQ(echo.callCount(), 1);
}

TEST(HttpServer, AnAnswerNobodyReadsIsAbandonedAtTheWriteTimeout) {
  const size_t big = 64u << 20;
  auto limits = shortLimits();
  limits.writeTimeout = 300ms;
  Served server(
      [big](const HttpRequest& req, HttpResponse& res) { res.body = std::string(req.path == "/big" ? big : 2, 'z'); },
      limits);
  asio::io_context io;
  Raw client(io, server.port());
  ASSERT_TRUE(client.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(1500ms);  // reads nothing, far past the write time-out
  auto got = client.readToClose();
  EXPECT_TRUE(got.closed);
  EXPECT_LT(got.text.size(), big);
  EXPECT_EQ(server.get("/small").body, "zz");
}

TEST(HttpServer, StopServingWaitsForARunningHandler) {
  Echo echo;
  Served server(echo.handler());
  asio::io_context io;
  Raw client(io, server.port());
  ASSERT_TRUE(client.send("GET /block HTTP/1.1\r\nHost: x\r\n\r\n"));
  echo.waitUntilBlocked();
  std::atomic<bool> stopped = false;
  std::thread stopper([&] {
    server.stop();
    stopped = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(stopped) << "stopped while a handler still ran";
  echo.release();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(server.outcome(), "ok");
  EXPECT_TRUE(client.readToClose().closed);
}

}  // namespace
}  // namespace havrel
