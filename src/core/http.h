#pragma once
// Plain HTTP request and response records handed between the server and the
// handlers. Handlers never see the server library.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/percent_decoding.h"  // request paths and queries are decoded with it

namespace havrel {

struct HttpRequest {
  std::string method;     // exact method token
  std::string path;       // percent-decoded path, before any query
  std::string rawQuery;   // text after "?", undecoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string remoteAddress;  // "ip:port", IPv6 in brackets
  std::string body;           // at most 1 MiB (see bodyTooLarge)
  bool bodyTooLarge = false;  // the body went over 1 MiB and was not kept

  // First value of the header (case-insensitive name), or empty text.
  std::string header(std::string_view name) const;
  // First value of the query parameter, decoded; empty when absent.
  std::string queryValue(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Replaces any earlier value of the header.
  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

inline constexpr size_t kMaxBodyBytes = 1048576;

// Cleans a request path the way a router does: leading "/", "." and ".."
// segments resolved, repeated slashes collapsed, a trailing slash kept.
std::string cleanRequestPath(std::string_view path);

}  // namespace havrel
