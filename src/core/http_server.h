#pragma once
// HTTP/1.1 server with keep-alive. One I/O thread accepts connections and
// reads and writes them asynchronously; each complete request runs its
// handler on a thread of its own, so a long tool call never blocks another
// client and a slow or idle client holds no thread.
//
// Every method reaches the handler. The server itself answers: 301 to the
// cleaned path for an unclean one, 400 for a malformed request or an HTTP/1.1
// request without a Host header, 431 for a header block over
// 64 KiB, 408 when a request's header or body is not complete in time, 503
// when no thread can be started for the handler. "Expect: 100-continue" is
// answered. A streamed answer (HttpResponse::stream) keeps its handler's
// thread until its producer returns; no idle time-out cuts it, a single write
// that cannot send for writeTimeout does, the peer's close ends it, and so
// does stopServing. A body over 1 MiB is not read into memory: the handler sees
// HttpRequest::bodyTooLarge, and after the answer the rest of the upload is
// drained briefly and the connection closed. HEAD answers carry no body.
//
// Connections are never refused for want of room: when the connection cap,
// the buffered-bytes budget or the descriptor limit is reached, the idlest
// connection (the one whose last byte in or out came longest ago, never one
// whose handler is running or streaming) is closed instead.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/http.h"

namespace havrel {

struct HttpListener;  // a bound, listening socket and its connections

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Time-outs and bounds of a served listener. The defaults are the product's;
// tests shorten them.
struct HttpServerLimits {
  // A connection with no request under way is closed after this long
  // without a first byte (a fresh one as well as a kept-alive one).
  std::chrono::milliseconds idleTimeout{120'000};
  // From a request's first byte to the end of its header block; then 408.
  std::chrono::milliseconds headerTimeout{10'000};
  // From the end of the header block to the end of a body of at most
  // 1 MiB; then 408.
  std::chrono::milliseconds bodyTimeout{30'000};
  // An answer that cannot send a single byte for this long is abandoned
  // and the connection closed.
  std::chrono::milliseconds writeTimeout{30'000};
  // After an answer that closes the connection, what the client still sends
  // is read and dropped for at most this long (and at most 64 MiB), so it
  // reads the answer instead of a reset.
  std::chrono::milliseconds lingerTime{2'000};
  // Open connections beyond this make the idlest one close.
  size_t maxConnections = 16384;
  // Bytes held for requests still being read (buffers and bodies), over all
  // connections; beyond it the idlest other connections are closed.
  size_t maxBufferedBytes = 128u << 20;
  // Starts `work` on a thread of its own and says whether it could. Empty:
  // a detached std::thread. Tests make it fail.
  std::function<bool(std::function<void()> work)> startThread;
};

// Binds and listens on host:port. Errors read like
// "listen tcp 127.0.0.1:43117: bind: address already in use".
Result<std::shared_ptr<HttpListener>> listenTcp(const std::string& host, const std::string& port);

// The port actually bound (useful when asked for port 0).
int boundPort(const HttpListener& listener);

// Accepts and serves on the calling thread until the listener is stopped
// (success). Failed accepts and failed thread starts are survived; only a
// listening socket that can no longer accept at all ends serving with the
// error ("accept: ...").
Status serveHttp(const std::shared_ptr<HttpListener>& listener, HttpHandler handler,
                 const HttpServerLimits& limits = {});

// Closes the listener and every open connection, and waits until no handler
// is running. serveHttp returns soon after. Used by tests that run the
// server in-process.
void stopServing(HttpListener& listener);

}  // namespace havrel
