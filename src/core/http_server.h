#pragma once
// HTTP/1.1 server: one thread per connection, keep-alive, no time-outs.
// Every method reaches the handler; unclean paths get a 301 to the cleaned
// path; bodies over 1 MiB are not kept (HttpRequest::bodyTooLarge).
#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/http.h"

namespace havrel {

struct HttpListener;  // a bound, listening socket and its connections

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Binds and listens on host:port. Errors read like
// "listen tcp 127.0.0.1:43117: bind: address already in use".
Result<std::shared_ptr<HttpListener>> listenTcp(const std::string& host, const std::string& port);

// The port actually bound (useful when asked for port 0).
int boundPort(const HttpListener& listener);

// Accepts and serves until the listener is stopped (success) or accepting
// fails (the error).
Status serveHttp(const std::shared_ptr<HttpListener>& listener, HttpHandler handler);

// Closes the listener and every open connection, and waits until no handler
// is running. Used by tests that run the server in-process.
void stopServing(HttpListener& listener);

}  // namespace havrel
