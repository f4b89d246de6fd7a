#pragma once
// Plain HTTP request and response records handed between the server and the
// handlers. Handlers never see the server library.
#include <functional>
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

// Sends a streamed answer's body as it is produced (see HttpResponse::stream).
class HttpStreamWriter {
 public:
  virtual ~HttpStreamWriter() = default;
  // Sends the bytes and returns once they are sent: false when the peer has
  // gone, a send stalled past the server's write time-out, or the server is
  // stopping; the producer should then return.
  virtual bool write(std::string_view bytes) = 0;
  // False once a write would fail (the peer closed its side, the server stops).
  virtual bool open() const = 0;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the answer is streamed: the status and headers are sent (no
  // length, "Connection: close"; body ignored), then the server calls this on
  // the handler's thread, and closes the connection when it returns.
  std::function<void(HttpStreamWriter& writer)> stream;

  // Replaces any earlier value of the header.
  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

inline constexpr size_t kMaxBodyBytes = 1048576;

// Cleans a request path the way a router does: leading "/", "." and ".."
// segments resolved, repeated slashes collapsed, a trailing slash kept.
std::string cleanRequestPath(std::string_view path);

}  // namespace havrel
