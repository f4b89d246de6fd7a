/*
 * Builds the bridge in-process for a test. It points the bridge's data folder, host and port at
 * the temporary folder and loopback through environment variables, swaps in harmless process
 * hooks, opens the bridge, binds a listener and serves its routes on a background thread. Requests
 * go out through an HTTP client aimed at the port that was actually bound. pair stores the token
 * that the authorized helpers then send, and destruction stops serving before it joins the thread.
 */
#include "support/test_bridge.h"

#include <stdexcept>

#include "core/front_door.h"
#include "platform/system.h"

namespace havrel::testing {

TestBridge::TestBridge(const Env& env) {
  platform::setEnvironmentVariable("LOCAL_HAVREL_DATA", data_.path());
  platform::setEnvironmentVariable("LOCAL_HAVREL_HOST", "127.0.0.1");
  // Port "0" asks the system for any free port; the port actually chosen is read back from the
  // listener below.
  platform::setEnvironmentVariable("LOCAL_HAVREL_PORT", "0");
  // Extra pairs are set after the defaults, so a test may override any of the three.
  for (const auto& [k, v] : env) platform::setEnvironmentVariable(k, v);
  // Never let a quit end the test process, nor a repair stop bridges that
  // other tests or people run on this machine; a test that wants the real
  // cleanup narrows it itself after this.
  env_.exit = [](int) {};
  env_.listBridges = [] { return Result<std::vector<int>>(std::vector<int>{}); };
  env_.stop = [](int) { return Status{}; };
  // openBridge builds its state after the variables above are set, so they must be in place before
  // this call.
  auto app = openBridge(env_);
  if (!app) throw std::runtime_error("openBridge: " + app.error().message);
  app_ = std::move(*app);
  auto listener = listenTcp(app_->settings.host, app_->settings.port);
  if (!listener) throw std::runtime_error(listener.error().message);
  listener_ = *listener;
  port_ = boundPort(*listener_);
  // The settings still hold the requested "0"; this replaces it with the bound port.
  app_->settings.port = std::to_string(port_);
  server_ = std::thread([this] {
    (void)serveHttp(listener_, [this](const HttpRequest& req, HttpResponse& res) { route(app_->door, req, res); });
  });
  client_ = HttpClient("127.0.0.1", port_);
}

TestBridge::~TestBridge() {
  // Stopping the listener lets serveHttp return, so the join below can finish.
  stopServing(*listener_);
  server_.join();
}

HttpReply TestBridge::get(const std::string& target, const Headers& headers) {
  return client_.request("GET", target, "", headers);
}

HttpReply TestBridge::post(const std::string& target, const std::string& body, const Headers& headers) {
  return client_.request("POST", target, body, headers);
}

std::string TestBridge::pair() {
  auto reply = post("/pair/start");
  Json body = reply.json();
  const Json* token = body.find("token");
  // A non-200 reply, or a missing or non-string token, aborts with the reply body in the message.
  if (reply.status != 200 || !token || !token->isString()) throw std::runtime_error("pairing failed: " + reply.body);
  token_ = token->asString();
  return token_;
}

HttpReply TestBridge::callTool(const std::string& name, const Json& args) {
  return authedPost("/tool/" + name, encodeJsonCompact(args));
}

void TestBridge::setMode(const std::string& mode) {
  app_->config.setModeTextUnsaved(mode);
}

}  // namespace havrel::testing
