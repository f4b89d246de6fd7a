#pragma once
// A small blocking HTTP/1.1 client for tests, one keep-alive connection.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace havrel::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(const std::string& name) const;
  Json json() const;  // the parsed body (null when it is not JSON)
  // The body's "error" text; "" when the body has no such text.
  std::string error() const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
 public:
  HttpClient(std::string host, int port);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  // target is sent as written (no cleaning, no escaping).
  HttpReply request(const std::string& method, const std::string& target, const std::string& body = "",
                    const Headers& headers = {});
  // Sends raw bytes on a fresh connection and returns whatever the server
  // answers until it closes or a second passes quietly.
  std::string raw(const std::string& bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace havrel::testing
