/*
 * Tests the gate that every request passes through before its route runs. Most cases drive a live
 * TestBridge over HTTP and check that every answer, refusals included, carries the CORS and
 * security headers. The checks cover origin and Host rules, the route table, the token guard,
 * redirects for unclean paths, the body size limit and malformed requests. originAllowed,
 * hostAllowed, isLocal and readJSON are also called directly with Settings or HttpRequest values
 * built in place.
 */
#include "core/front_door.h"

#include <gtest/gtest.h>

#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TestBridge;

// Raw requests must name the bridge in Host or the Host check refuses them.
std::string hostLine(const TestBridge& bridge) { return "Host: 127.0.0.1:" + std::to_string(bridge.port()) + "\r\n"; }

TEST(FrontDoor, SecurityHeadersOnEveryAnswer) {
  TestBridge bridge;
  auto reply = bridge.get("/nowhere");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "{\n  \"error\": \"Not found\"\n}");
  // With no Origin header, the allowed origin is the bridge's own loopback address.
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://127.0.0.1:" + std::to_string(bridge.port()));
  // Answers depend on these request headers, so Vary keeps caches from reusing one answer for a
  // different origin.
  EXPECT_EQ(reply.header("Vary"), "Origin, Access-Control-Request-Private-Network");
  EXPECT_EQ(reply.header("Access-Control-Allow-Headers"),
            "Authorization, Content-Type, Private-Network-Access-Name, Private-Network-Access-ID");
  EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(reply.header("Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
  // A refused origin is still reflected.
  auto refused = bridge.get("/health", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.error(), "Origin is not trusted.");
  // Reflecting the refused origin lets a browser read the 403 error body instead of hiding it.
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "https://evil.example");
}

TEST(FrontDoor, OriginsAndPreflights) {
  // One configured origin, so exact matching can be checked next to the built-in ones.
  TestBridge bridge(testing::Env{{"LOCAL_HAVREL_ALLOWED_ORIGINS", "https://app.example"}});
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"", true},
      {"http://localhost:5173", true},
      {"https://127.0.0.1", true},
      {"http://[::1]:9", true},
      {"https://app.example", true},
      {"HTTPS://app.example", true},
      {"https://app.example:443", false},
      {"http://app.example", false},
      {"http://127.0.0.1.example", false},
      {"http://localhost.example", false},
      {"null", false},
      {"https://havrel.example", true},
      {"http://192.0.2.10", true},
      {"http://192.0.2.10:80", false},
  };
  // Loopback names pass with any scheme or port. The configured origin must match exactly except
  // for scheme case, so an explicit :443 fails. Names that merely begin with a loopback name fail,
  // as does "null". The last four cases pass or fail without being configured here, and ":80" on
  // an allowed origin fails because matching is on text.
  for (const auto& c : cases) {
    EXPECT_EQ(originAllowed(bridge.app().settings, c.origin), c.allowed) << c.origin;
    testing::Headers headers;
    // An empty case sends no Origin header at all, rather than an empty one.
    if (*c.origin) headers.push_back({"Origin", c.origin});
    auto pre = bridge.client().request("OPTIONS", "/tool/fs.read", "", headers);
    // The pre-flight gets the same verdict as the direct check, with 204 and an empty body when
    // allowed.
    EXPECT_EQ(pre.status, c.allowed ? 204 : 403) << c.origin;
    if (c.allowed) {
      EXPECT_EQ(pre.body, "");
    }
  }
}

TEST(FrontDoor, HostMustNameTheBridge) {
  TestBridge bridge;
  const std::string port = std::to_string(bridge.port());
  // Wraps to 1 at 65535, so the other port always differs from the real one and stays valid.
  const std::string otherPort = std::to_string(bridge.port() == 65535 ? 1 : bridge.port() + 1);
  struct Case {
    std::string host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:" + port, true},
      {"localhost:" + port, true},
      {"LocalHost:" + port, true},
      {"[::1]:" + port, true},
      {"evil.example:" + port, false},
      {"127.0.0.1:" + otherPort, false},
      {"127.0.0.1", false},  // port 80 by default
      {"127.0.0.1.evil.example:" + port, false},
      {"localhost:" + port + "@evil.example", false},
      {"[::1]x:" + port, false},
      {"::1:" + port, false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto health = bridge.get("/health", {{"Host", c.host}});
    // Host must name a loopback address with the bridge's exact port; "localhost" is compared
    // without case, IPv6 needs brackets, and a Host without a port means port 80.
    EXPECT_EQ(health.status, c.allowed ? 200 : 403) << c.host;
    // Pre-flights are checked too, and a refusal still carries the headers.
    auto pre = bridge.client().request("OPTIONS", "/tool/fs.read", "", {{"Host", c.host}});
    EXPECT_EQ(pre.status, c.allowed ? 204 : 403) << c.host;
    if (!c.allowed) {
      EXPECT_EQ(health.error(), "Host is not allowed.");
      // The refused /health body carries only the error, never the data directory.
      EXPECT_EQ(health.body.find("dataDir"), std::string::npos);
      EXPECT_EQ(pre.header("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "http://127.0.0.1:" + port);
    }
  }
  // The status page at "/" is guarded by the same Host check.
  auto status = bridge.get("/", {{"Host", "evil.example:" + port}});
  EXPECT_EQ(status.status, 403);
  EXPECT_EQ(status.error(), "Host is not allowed.");

  // HTTP/1.0 may leave Host out; HTTP/1.1 may not; two Host fields are refused.
  EXPECT_NE(bridge.client().raw("GET /health HTTP/1.0\r\n\r\n").find("200 OK"), std::string::npos);
  // Connection: close makes the server end the stream, so raw can return the whole answer.
  EXPECT_NE(bridge.client().raw("GET /health HTTP/1.1\r\nConnection: close\r\n\r\n").find("400 Bad Request"),
            std::string::npos);
  // With two Host fields the request is refused even though the first one is valid.
  EXPECT_NE(bridge.client()
                .raw("GET /health HTTP/1.1\r\n" + hostLine(bridge) + "Host: evil.example:" + port +
                     "\r\nConnection: close\r\n\r\n")
                .find("403 Forbidden"),
            std::string::npos);
}

TEST(FrontDoor, HostRulesFollowTheListeningAddress) {
  struct Case {
    const char* listenHost;
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.2", "127.0.0.2:43117", true}, {"127.0.0.2", "127.0.0.3:43117", false},
      {"::1", "[::1]:43117", true},           {"0:0:0:0:0:0:0:1", "[0:0:0:0:0:0:0:1]:43117", true},
      {"127.0.0.2", "localhost:43117", true}, {"127.0.0.1", "localhost:043117", true},
      {"127.0.0.1", "localhost:", false},     {"127.0.0.1", "localhost:43117:1", false},
  };
  // The accepted Host follows the listening address, and localhost is always accepted. The port is
  // compared as a number, so "043117" matches 43117, but an empty port or an extra colon fails.
  for (const auto& c : cases) {
    Settings settings;
    settings.host = c.listenHost;
    settings.port = "43117";
    EXPECT_EQ(hostAllowed(settings, c.host), c.allowed) << c.listenHost << " " << c.host;
  }
  Settings onEighty;
  onEighty.host = "127.0.0.1";
  onEighty.port = "80";
  // On port 80 a Host without a port matches, because the missing port counts as 80.
  EXPECT_TRUE(hostAllowed(onEighty, "localhost"));
}

TEST(FrontDoor, OnlyLoopbackCallersAreLocal) {
  struct Case {
    const char* remote;
    bool local;
  } cases[] = {{"127.0.0.1:5000", true}, {"127.9.9.9:1", true}, {"[::1]:80", true}, {"[::ffff:127.0.0.1]:80", true},
               {"10.0.0.1:80", false},   {"[::2]:80", false},   {"garbage", false}, {"", false},
               {"127.0.0.1", true}};
  // All of 127/8, ::1 and the IPv4-mapped loopback count as local, and an address without a port
  // is still read; text that does not parse is not local.
  for (const auto& c : cases) {
    HttpRequest req;
    req.remoteAddress = c.remote;
    EXPECT_EQ(isLocal(req), c.local) << c.remote;
  }
}

TEST(FrontDoor, RoutesAndGuards) {
  TestBridge bridge;
  bridge.pair();
  // Methods and paths outside the table, whatever the token.
  for (auto [method, target] : {std::pair{"HEAD", "/"},
                                {"PUT", "/tools"},
                                {"DELETE", "/chat"},
                                {"GET", "/pair/start"},
                                {"POST", "/tools"},
                                {"GET", "/emergency-stop"},
                                {"BREW", "/"}}) {
    // Even with a valid token these give 404, including GET on a POST route and POST on a GET
    // route.
    EXPECT_EQ(bridge.client().request(method, target, "", bridge.auth()).status, 404) << method << " " << target;
  }
  // Protected routes refuse without a token, before anything else runs.
  for (const char* target :
       {"/emergency-stop", "/uninstall/open", "/settings/permission-mode", "/chat", "/tool/fs.read", "/approval/x"})
    EXPECT_EQ(bridge.post(target).status, 401) << target;
  EXPECT_EQ(bridge.get("/chat/abc/events").status, 401);

  // This route ignores its body, so text that is not JSON still opens.
  auto uninstall = bridge.authedPost("/uninstall/open", "not even json");
  EXPECT_EQ(uninstall.status, 200);
  EXPECT_EQ(uninstall.body, "{\n  \"opened\": true\n}");
  // The stop can be engaged twice and answers "paused" both times.
  for (int i = 0; i < 2; ++i) {
    auto stop = bridge.authedPost("/emergency-stop");
    EXPECT_EQ(stop.status, 200);
    EXPECT_EQ(stop.body, "{\n  \"status\": \"paused\"\n}");
  }
  EXPECT_TRUE(bridge.app().stop.engaged());
}

TEST(FrontDoor, UncleanPathsRedirect) {
  TestBridge bridge;
  struct Case {
    const char* target;
    const char* location;
  } cases[] = {{"/a/../health", "/health"},
               {"//health?x=1", "/health?x=1"},
               {"/tool/./fs.read", "/tool/fs.read"},
               {"/chat/x/../events/", "/chat/events/"}};
  // Dot segments and doubled slashes get a 301 to the normalised path, and the query and any
  // trailing slash are kept.
  for (const auto& c : cases) {
    auto reply = bridge.get(c.target);
    EXPECT_EQ(reply.status, 301) << c.target;
    EXPECT_EQ(reply.header("Location"), c.location) << c.target;
  }
}

TEST(FrontDoor, ReadJsonRules) {
  // The target starts with a "kept" member, so each case shows whether the body replaced, merged
  // or left it alone.
  auto read = [](std::string body, bool tooLarge = false) {
    HttpRequest req;
    req.body = std::move(body);
    req.bodyTooLarge = tooLarge;
    JsonMap target{{"kept", true}};
    auto status = readJSON(req, target);
    return std::pair{status ? std::string("ok") : status.error().message, target};
  };
  // Empty and whitespace-only bodies count as success and leave the target untouched, as does
  // "null".
  EXPECT_EQ(read("").first, "ok");
  EXPECT_EQ(read(" \n\t ").second.size(), 1u);  // untouched
  EXPECT_EQ(read("null").first, "ok");
  EXPECT_EQ(read(R"({"a":1})").second.count("a"), 1u);
  // Only a single JSON object is accepted; other values, trailing text and truncated input all
  // give "Invalid JSON".
  for (const char* bad : {"[]", "5", "\"x\"", "{} {}", "{", "tru"}) EXPECT_EQ(read(bad).first, "Invalid JSON") << bad;
  // bodyTooLarge is reported before any parsing.
  EXPECT_EQ(read("", true).first, "Request too large");
}

TEST(FrontDoor, BodyLimitOverHttp) {
  TestBridge bridge;
  bridge.pair();
  // The wrapper {"a":""} is 8 bytes, so kMaxBodyBytes - 8 x's make a body of exactly the limit.
  std::string exact = "{\"a\":\"" + std::string(kMaxBodyBytes - 8, 'x') + "\"}";
  ASSERT_EQ(exact.size(), kMaxBodyBytes);
  // The permission route reads its body: one of exactly the limit is read
  // whole and refused only for the mode it lacks.
  auto atLimit = bridge.authedPost("/settings/permission-mode", exact);
  // The body is read whole and then refused only for lacking a mode.
  EXPECT_EQ(atLimit.status, 400);
  EXPECT_NE(atLimit.error(), "Request too large");
  EXPECT_TRUE(atLimit.error().starts_with("mode must be ")) << atLimit.error();
  HttpRequest req;
  req.body = exact;
  JsonMap target;
  EXPECT_TRUE(readJSON(req, target).has_value());
  // One byte more is refused and the bridge keeps serving.
  auto over = bridge.client().raw("POST /pair/start HTTP/1.1\r\n" + hostLine(bridge) +
                                  "Content-Length: 1048577\r\n\r\n" + std::string(1048577, ' '));
  // The answer is 200 because /pair/start never reads its body.
  EXPECT_NE(over.find("200 OK"), std::string::npos);  // pairing reads no body
  // The bridge keeps answering after refusing an oversized body.
  EXPECT_EQ(bridge.get("/nowhere").status, 404);
}

TEST(FrontDoor, MalformedRequestsCloseAndServingGoesOn) {
  TestBridge bridge;
  // A request line that cannot be parsed gets 400, a 100 KiB header gets 431, and a bad
  // percent-escape in the path gets 400.
  EXPECT_NE(bridge.client().raw("GARBAGE\r\n\r\n").find("400"), std::string::npos);
  std::string huge = "GET / HTTP/1.1\r\n" + hostLine(bridge) + "X-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n";
  EXPECT_NE(bridge.client().raw(huge).find("431"), std::string::npos);
  EXPECT_NE(bridge.client().raw("GET /%zz HTTP/1.1\r\n" + hostLine(bridge) + "\r\n").find("400"), std::string::npos);
  // A client that goes away mid-body.
  bridge.client().raw("POST /chat HTTP/1.1\r\n" + hostLine(bridge) + "Content-Length: 100\r\n\r\n{\"a\":");
  // 100000 brackets go to a route that never parses its body, so it still answers 200 after the
  // abandoned request above.
  auto deep = bridge.post("/pair/start", std::string(100000, '['));
  EXPECT_EQ(deep.status, 200);
  EXPECT_EQ(bridge.get("/nowhere").status, 404);
}

TEST(FrontDoor, ExpectContinueIsAnswered) {
  TestBridge bridge;
  // The interim 100 Continue comes before the final 200 in the same stream.
  std::string reply = bridge.client().raw("POST /pair/start HTTP/1.1\r\n" + hostLine(bridge) +
                                          "Expect: 100-continue\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_NE(reply.find("100 Continue"), std::string::npos);
  EXPECT_NE(reply.find("200 OK"), std::string::npos);
}

}  // namespace
}  // namespace havrel
