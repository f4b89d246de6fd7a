#pragma once
// The route table: every endpoint the bridge answers, registered by the
// module that implements it. The front door looks requests up here, and the
// API reference is checked against the same table.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.h"

namespace havrel {

// Who may call a route once the Host, loopback and origin guards passed.
enum class RouteAccess {
  Open,     // anyone
  OwnPage,  // only the status page's own origins or a caller without Origin
  Paired,   // only with a paired token
  Console,  // only the status page's own origins or no Origin, with the console key
  Agent,    // only with an agent's token (never the page's pairing token)
};

// part: the text a "{...}" placeholder of the pattern stood for, as sent
// (empty for a pattern without one).
using RouteHandler = std::function<void(const HttpRequest& req, HttpResponse& res, const std::string& part)>;

struct Route {
  std::string method;   // "GET" or "POST"
  std::string pattern;  // "/health", "/tool/{name}", "/chat/{id}/events"
  RouteAccess access = RouteAccess::Open;
  RouteHandler handler;
};

struct RouteMatch {
  const Route* route = nullptr;
  std::string part;
};

class RouteTable {
 public:
  void add(Route route) { routes_.push_back(std::move(route)); }
  const std::vector<Route>& all() const { return routes_; }

  // The first route whose method is method and whose pattern matches path:
  // an exact pattern matches itself; one with a placeholder matches any path
  // that starts with the text before it and ends with the text after it, and
  // the part is what follows the start, with the end taken off when it is
  // still there. No route: nullptr.
  RouteMatch find(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace havrel
