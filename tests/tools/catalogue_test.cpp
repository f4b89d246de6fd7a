/*
 * Checks the tool catalogue from two sides. The first is the /tools route a paired client reads,
 * which lists six local-control rows in a fixed order with exact formatted JSON. The second is the
 * catalogue functions, whose lookup is exact and whose rows agree with the name sets. Only the
 * first test runs a bridge.
 */
#include "tools/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TestBridge;

TEST(Catalogue, ToolListPublishesTheSixLocalControlRows) {
  TestBridge bridge;
  bridge.pair();
  auto reply = bridge.authedGet("/tools");
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  const Json* list = body.find("tools");
  ASSERT_TRUE(list && list->isArray());
  std::vector<std::string> names;
  for (const Json& row : list->asArray()) {
    names.push_back(row.find("name")->asString());
    // Every published row here is allowed in yolo mode.
    EXPECT_EQ(*row.find("allowedInYolo"), Json(true));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"browser.open", "browser.screenshot", "desktop.screenshot",
                                             "desktop.ocr", "input.mouse", "input.keyboard"}));
  // Rows keep their declared key order; the schema's keys come sorted.
  EXPECT_NE(reply.body.find(R"({
      "name": "input.mouse",
      "description": "Move or click the mouse using Windows APIs.",
      "riskLevel": "high",
      "requiresApproval": true,
      "allowedInYolo": true,
      "schema": {
        "action": "move|leftClick|rightClick",
        "x": "number?",
        "y": "number?"
      }
    })"),
            std::string::npos)
      << reply.body;
  // Matched from "name" on, so this pins the field layout and the empty schema printed as "{}".
  EXPECT_NE(reply.body.find(R"("name": "desktop.screenshot",
      "description": "Capture the primary desktop screen.",
      "riskLevel": "medium",
      "requiresApproval": true,
      "allowedInYolo": true,
      "schema": {})"),
            std::string::npos)
      << reply.body;
}

TEST(Catalogue, LookupIsExactAndCopiesTheRow) {
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"fs.read", true},   {"fs.patch_many", true}, {"input.keyboard", true}, {"FS.READ", false},
      {" fs.read", false}, {"fs.read ", false},     {"", false},              {"fs", false},
  };
  for (const auto& c : cases) {
    // Case and spacing matter: "FS.READ", " fs.read", "fs.read ", the empty name and the prefix
    // "fs" find nothing.
    auto tool = findTool(c.name);
    EXPECT_EQ(tool.has_value(), c.found) << "'" << c.name << "'";
    if (tool) {
      EXPECT_EQ(tool->Name, c.name);
    }
  }
}

TEST(Catalogue, RowsAreConsistentWithTheirNameSets) {
  std::set<std::string> seen;
  for (const Tool& tool : tools()) {
    // insert returns false in second for a name already seen, which flags a duplicate row.
    EXPECT_TRUE(seen.insert(tool.Name).second) << "duplicate " << tool.Name;
    EXPECT_TRUE(localBridgeToolNames().contains(tool.Name)) << tool.Name;
    EXPECT_TRUE(findTool(tool.Name).has_value()) << tool.Name;
    EXPECT_FALSE(tool.Description.empty()) << tool.Name;
  }
  // Twenty-eight distinct rows, each in a set of 28 names, so rows and the set match one to one.
  EXPECT_EQ(seen.size(), 28u);
  EXPECT_EQ(localBridgeToolNames().size(), 28u);
  // Every exposed local-control name, whatever its flag, must have a row.
  for (const auto& [name, on] : exposedLocalControlToolNames()) EXPECT_TRUE(seen.contains(name)) << name;
  // The schema of a tool with many arguments is published sorted, whatever the
  // order the arguments were defined in.
  EXPECT_EQ(encodeJsonCompact(*toolJson(*findTool("shell.run")).find("schema")),
            R"({"command":"string","cwd":"string?","shell":"powershell|cmd","timeoutMs":"number?"})");
}

}  // namespace
}  // namespace havrel
