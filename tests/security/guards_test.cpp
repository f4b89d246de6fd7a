// Every route behind every guard: bad tokens never reach a protected
// handler, bad origins never reach any handler, pre-flights need no token.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/front_door.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::Headers;
using testing::HttpReply;
using testing::TestBridge;

struct Route {
  const char* method;
  const char* target;
  const char* body;
};

// Protected routes, each with a body that would change state if it ran.
const Route kProtected[] = {
    {"GET", "/tools", ""},
    {"POST", "/tool/fs.stat", R"({"path":"."})"},
    {"POST", "/tool/fs.write", R"({"path":"guarded.txt","content":"x"})"},
    {"POST", "/tool/", ""},
    {"POST", "/approval/abcdefghijklmnop", R"({"approved":true})"},
    {"POST", "/approval/", ""},
    {"GET", "/approval/abcdefghijklmnop", ""},
    {"GET", "/grants", ""},
    {"POST", "/grants/abcdefghijkl/revoke", ""},
    {"POST", "/settings/permission-mode", R"({"mode":"yolo"})"},
    {"POST", "/emergency-stop", ""},
    {"POST", "/uninstall/open", ""},
    {"POST", "/chat", R"({"message":"hello"})"},
    {"GET", "/chat/abc/events", ""},
    {"GET", "/chat/events", ""},
};

// Open routes. Repair and quit are only ever sent with a refused origin here.
const Route kOpen[] = {
    {"GET", "/", ""},
    {"GET", "/health", ""},
    {"POST", "/pair/start", ""},
    {"POST", "/control/repair", ""},
    {"POST", "/control/quit", ""},
};

HttpReply send(TestBridge& bridge, const Route& r, const Headers& headers) {
  return bridge.client().request(r.method, r.target, r.body, headers);
}

// Nothing a refused request could have changed has changed.
void expectUntouched(TestBridge& bridge, const std::string& mode) {
  EXPECT_FALSE(bridge.app().stop.engaged());
  EXPECT_EQ(bridge.app().config.snapshot().PermissionMode, mode);
  EXPECT_TRUE(bridge.app().sessions.size() == 0);
  EXPECT_TRUE(bridge.app().approvals.size() == 0);
}

TEST(SecurityGuards, ProtectedRoutesRefuseEveryMalformedToken) {
  TestBridge bridge;
  std::string token = bridge.pair();
  std::string mode = bridge.app().config.snapshot().PermissionMode;
  const Headers badTokens[] = {
      {},
      {{"Authorization", "Bearer wrong-token"}},
      {{"Authorization", "bearer " + token}},
      {{"Authorization", "BEARER " + token}},
      {{"Authorization", "Bearer  " + token}},
      {{"Authorization", "Bearer\t" + token}},
      {{"Authorization", token}},
      {{"Authorization", "Basic " + token}},
      {{"Authorization", "Bearer " + token.substr(0, 42)}},
  };
  for (const auto& r : kProtected) {
    for (const auto& headers : badTokens) {
      auto reply = send(bridge, r, headers);
      std::string shown = headers.empty() ? "(none)" : headers[0].second;
      EXPECT_EQ(reply.status, 401) << r.method << " " << r.target << " with " << shown;
      EXPECT_EQ(reply.error(), "Pair with the local runner first.") << r.target;
    }
    // A lower-cased or double-spaced header with a wrong query token stays refused.
    std::string sep = std::string(r.target).find('?') == std::string::npos ? "?" : "&";
    Route withQuery{r.method, nullptr, r.body};
    std::string target = std::string(r.target) + sep + "token=nope";
    withQuery.target = target.c_str();
    EXPECT_EQ(send(bridge, withQuery, {{"Authorization", "bearer " + token}}).status, 401) << target;
    EXPECT_EQ(send(bridge, withQuery, {{"Authorization", "Bearer  " + token}}).status, 401) << target;
  }
  expectUntouched(bridge, mode);
  EXPECT_FALSE(std::filesystem::exists("guarded.txt"));
  // The same routes with the right token get past the guard.
  for (const auto& r : kProtected) {
    if (std::string(r.target) == "/settings/permission-mode" || std::string(r.target) == "/emergency-stop") continue;
    EXPECT_NE(send(bridge, r, bridge.auth()).status, 401) << r.target;
  }
}

TEST(SecurityGuards, EveryRouteRefusesUntrustedOrigins) {
  TestBridge bridge(testing::Env{{"LOCAL_HAVREL_ALLOWED_ORIGINS", "https://app.example"}});
  std::string token = bridge.pair();
  std::string mode = bridge.app().config.snapshot().PermissionMode;
  const char* badOrigins[] = {
      "https://evil.example",
      "https://app.example:443",    // trusted, but with an explicit port
      "http://havrel.example:80",   // built-in, with an explicit port
      "http://127.0.0.1.example",   // look-alike loopback hosts
      "http://localhost.example",
      "http://127.0.0.1.example:8080",
      "http://[::1].example",
      "http://127.0.0.1:80@evil.example",
      "http://app.example",         // trusted host, other scheme
      "https://APP.example",        // host compared as sent
      "null",
      "file://",
  };
  std::vector<Route> all(std::begin(kProtected), std::end(kProtected));
  all.insert(all.end(), std::begin(kOpen), std::end(kOpen));
  for (const auto& r : all) {
    for (const char* origin : badOrigins) {
      // Even with a valid token the origin guard comes first.
      Headers headers = bridge.auth();
      headers.push_back({"Origin", origin});
      auto reply = send(bridge, r, headers);
      EXPECT_EQ(reply.status, 403) << r.method << " " << r.target << " from " << origin;
      // Repair and quit answer every page but the status page with their own refusal.
      bool control = std::string_view(r.target).starts_with("/control/");
      EXPECT_EQ(reply.error(), control ? "Control requests come from the status page or the control window only."
                                       : "Origin is not trusted.")
          << r.target << " from " << origin;
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), origin);
    }
  }
  expectUntouched(bridge, mode);
  // The pairing refused above issued no token: the first one still works.
  EXPECT_NE(bridge.get("/tools", {{"Authorization", "Bearer " + token}}).status, 401);
  // Trusted origins reach the handlers.
  for (const char* origin : {"https://app.example", "http://localhost:3000", "https://havrel.example"})
    EXPECT_EQ(bridge.get("/health", {{"Origin", origin}}).status, 200) << origin;
}

TEST(SecurityGuards, PreflightsNeedNoTokenAndRefuseBadOrigins) {
  TestBridge bridge(testing::Env{{"LOCAL_HAVREL_ALLOWED_ORIGINS", "https://app.example"}});
  std::vector<Route> all(std::begin(kProtected), std::end(kProtected));
  all.insert(all.end(), std::begin(kOpen), std::end(kOpen));
  all.push_back({"OPTIONS", "/nowhere", ""});
  for (const auto& r : all) {
    for (const char* origin : {"https://app.example", "http://127.0.0.1:5173", ""}) {
      Headers headers{{"Access-Control-Request-Method", "POST"},
                      {"Access-Control-Request-Private-Network", "true"}};
      if (*origin) headers.push_back({"Origin", origin});
      auto reply = bridge.client().request("OPTIONS", r.target, "", headers);
      EXPECT_EQ(reply.status, 204) << r.target << " from " << origin;
      EXPECT_EQ(reply.body, "");
      EXPECT_EQ(reply.header("Access-Control-Allow-Private-Network"), "true");
      EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    }
    for (const char* origin : {"https://app.example:443", "http://127.0.0.1.example", "https://evil.example"}) {
      auto reply = bridge.client().request("OPTIONS", r.target, "", {{"Origin", origin}});
      EXPECT_EQ(reply.status, 403) << r.target << " from " << origin;
      EXPECT_EQ(reply.error(), "Origin is not trusted.");
    }
  }
  EXPECT_FALSE(bridge.app().stop.engaged());
}

TEST(SecurityGuards, RemoteCallersAreRefusedBeforeAnything) {
  // A request that arrives from outside the machine is refused first, even
  // from a trusted origin and with a valid token; a pre-flight is not.
  TestBridge bridge;
  std::string token = bridge.pair();
  std::string mode = bridge.app().config.snapshot().PermissionMode;
  for (const auto& r : kProtected) {
    HttpRequest req;
    req.method = r.method;
    req.path = std::string(r.target);
    req.body = r.body;
    req.remoteAddress = "192.168.1.20:5000";
    req.headers = {{"Authorization", "Bearer " + token}, {"Origin", "https://havrel.example"}};
    HttpResponse res;
    route(bridge.app().door, req, res);
    EXPECT_EQ(res.status, 403) << r.target;
    EXPECT_NE(res.body.find("Runner only accepts localhost requests."), std::string::npos) << res.body;
    req.method = "OPTIONS";
    HttpResponse pre;
    route(bridge.app().door, req, pre);
    EXPECT_EQ(pre.status, 204) << r.target;
  }
  expectUntouched(bridge, mode);
}

}  // namespace
}  // namespace havrel
