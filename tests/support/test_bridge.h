#pragma once
// The bridge served in-process on 127.0.0.1, a free port, and a temporary data
// folder, with helpers to pair and call routes over real HTTP.
#include <memory>
#include <string>
#include <thread>

#include "core/http_server.h"
#include "main/bridge.h"
#include "support/http_client.h"
#include "support/temp_folder.h"
#include "support/test_environment.h"

namespace havrel::testing {

using Env = std::vector<std::pair<std::string, std::string>>;

class TestBridge {
 public:
  // Extra environment (name=value pairs) is set before the state is built.
  explicit TestBridge(const Env& env = {});
  ~TestBridge();

  Bridge& app() { return *app_; }
  // The bridge's environment: a quit never ends the test process and a
  // repair finds no other bridge, unless a test sets otherwise.
  TestEnvironment& env() { return env_; }
  int port() const { return port_; }
  const TempFolder& data() const { return data_; }
  HttpClient& client() { return client_; }

  HttpReply get(const std::string& target, const Headers& headers = {});
  HttpReply post(const std::string& target, const std::string& body = "", const Headers& headers = {});

  // Pairs and remembers the token; later authorized calls use it.
  std::string pair();
  Headers auth() const { return {{"Authorization", "Bearer " + token_}}; }
  HttpReply authedGet(const std::string& target) { return get(target, auth()); }
  HttpReply authedPost(const std::string& target, const std::string& body = "") { return post(target, body, auth()); }
  // POST /tool/<name> with the arguments.
  HttpReply callTool(const std::string& name, const Json& args);
  void setMode(const std::string& mode);  // stores the mode text directly, unsaved

 private:
  TempFolder data_;
  TestEnvironment env_;
  std::unique_ptr<Bridge> app_;
  std::shared_ptr<HttpListener> listener_;
  std::thread server_;
  int port_ = 0;
  HttpClient client_{"127.0.0.1", 0};
  std::string token_;
};

}  // namespace havrel::testing
