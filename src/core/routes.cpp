#include "core/routes.h"

namespace havrel {

RouteMatch RouteTable::find(std::string_view method, std::string_view path) const {
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    std::string_view pattern = route.pattern;
    size_t open = pattern.find('{');
    if (open == std::string_view::npos) {
      if (path == pattern) return {&route, {}};
      continue;
    }
    std::string_view start = pattern.substr(0, open);
    std::string_view end = pattern.substr(pattern.find('}', open) + 1);
    // Start and end may overlap ("/chat/events" reads as id "events"): the
    // part is everything after the start, less the end when it remains.
    if (!path.starts_with(start) || !path.ends_with(end)) continue;
    std::string_view part = path.substr(start.size());
    if (part.ends_with(end)) part.remove_suffix(end.size());
    return {&route, std::string(part)};
  }
  return {};
}

}  // namespace havrel
