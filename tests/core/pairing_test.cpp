/*
 * Checks pairing through the in-process test bridge. /pair/start issues a token, a newer token
 * makes the older one fail, and config.json gets only the token's secret-keyed digest. It also
 * pins how a token is taken from the Authorization header or the token query parameter, and the
 * form of random tokens and digests.
 */
#include <gtest/gtest.h>

#include "core/tokens.h"
#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TestBridge;

TEST(Pairing, NewTokenReplacesTheOldOne) {
  TestBridge bridge;
  auto reply = bridge.post("/pair/start");
  ASSERT_EQ(reply.status, 200);
  Json body = reply.json();
  EXPECT_EQ(body.find("token")->asString().size(), 43u);
  EXPECT_EQ(*body.find("expiresInSeconds"), Json(0.0)) << reply.body;
  EXPECT_EQ(body.find("note")->asString(), "Localhost pairing token created. Store it in this browser only.");
  std::string first = body.find("token")->asString();
  std::string second = bridge.pair();
  // Pairing again replaces the stored digest, so the first token now gets 401 while the second
  // passes authorization.
  EXPECT_EQ(bridge.get("/tools", {{"Authorization", "Bearer " + first}}).status, 401);
  EXPECT_NE(bridge.get("/tools", {{"Authorization", "Bearer " + second}}).status, 401);
  // Only the digest is stored.
  std::string config = bridge.data().read("config.json");
  EXPECT_EQ(config.find(second), std::string::npos);
  // The stored digest is keyed by the config's secret, so the raw token never appears in the file.
  EXPECT_NE(config.find(hashToken(bridge.app().config.secret(), second)), std::string::npos);
}

TEST(Pairing, TokenRulesOfHeaderAndQuery) {
  TestBridge bridge;
  std::string token = bridge.pair();
  struct Case {
    std::string target;
    std::string authorization;
    int status;
  } cases[] = {
      {"/tools", "Bearer " + token, 200},
      {"/tools?token=" + token, "", 200},
      {"/tools?token=" + token, "bearer " + token, 200},     // lower-case prefix ignored, query used
      {"/tools?token=" + token, "Bearer  " + token, 401},    // a second space belongs to the token
      {"/tools?token=wrong", "Bearer " + token, 200},        // the header wins
      {"/tools", "", 401},
      {"/tools", "Bearer", 401},
      {"/tools", "Bearer " + token.substr(1), 401},
  };
  // A header starting with exactly "Bearer " is used even when its token is wrong, and the query
  // is then ignored; a header with any other start, such as lower-case "bearer ", is passed over
  // and the query token used.
  for (const auto& c : cases) {
    testing::Headers headers;
    if (!c.authorization.empty()) headers.push_back({"Authorization", c.authorization});
    auto reply = bridge.get(c.target, headers);
    EXPECT_EQ(reply.status, c.status) << c.target << " / " << c.authorization;
    if (c.status == 401) {
      EXPECT_EQ(reply.error(), "Pair with the local runner first.");
    }
  }
}

TEST(Pairing, RandomTokensAreUrlSafe) {
  for (int i = 0; i < 200; ++i) {
    std::string t = *randomToken();
    ASSERT_EQ(t.size(), 43u);
    // Tokens never contain +, / or =, so they can sit in a query string unescaped.
    EXPECT_EQ(t.find_first_of("+/="), std::string::npos) << t;
  }
  // The digest depends on the secret as well as the token.
  EXPECT_NE(hashToken("secret-a", "token"), hashToken("secret-b", "token"));
  // Pins one exact hex digest, so any change to the hashing fails here.
  EXPECT_EQ(hashToken("", "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace havrel
