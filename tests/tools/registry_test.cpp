/*
 * Checks the tool registry three ways. The /tools route lists only the published tools, with their
 * key order and a sorted schema. findTool matches names exactly. toolRegistry holds every tool
 * once in a fixed order, each with a description and a run function, and findTool returns the
 * registry's own element.
 */
#include "tools/registry.h"

#include <gtest/gtest.h>

#include <set>

#include "support/test_bridge.h"

namespace havrel {
namespace {

using testing::TestBridge;

// Only the six published tools appear, in registry order, each with allowedInYolo true. Because
// the body is also searched as pretty-printed text, indentation and key order are part of what is
// checked.
TEST(Registry, ToolListPublishesTheSixLocalControlRows) {
  TestBridge bridge;
  bridge.pair();
  auto reply = bridge.authedGet("/tools");
  ASSERT_EQ(reply.status, 200) << reply.body;
  Json body = reply.json();
  const Json* list = body.find("tools");
  ASSERT_TRUE(list && list->isArray());
  std::vector<std::string> names;
  for (const Json& row : list->asArray()) {
    // Assumes every row has a name; a row without one would dereference null.
    names.push_back(row.find("name")->asString());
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
  // A tool without arguments shows its schema as an empty object on the same line.
  EXPECT_NE(reply.body.find(R"("name": "desktop.screenshot",
      "description": "Capture the primary desktop screen.",
      "riskLevel": "medium",
      "requiresApproval": true,
      "allowedInYolo": true,
      "schema": {})"),
            std::string::npos)
      << reply.body;
}

// Case, a leading or trailing space, the empty name and a bare group name all miss; only the exact
// registered name is found.
TEST(Registry, LookupIsExact) {
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"fs.read", true},   {"fs.patch_many", true}, {"input.keyboard", true}, {"FS.READ", false},
      {" fs.read", false}, {"fs.read ", false},     {"", false},              {"fs", false},
  };
  for (const auto& c : cases) {
    const Tool* tool = findTool(c.name);
    EXPECT_EQ(tool != nullptr, c.found) << "'" << c.name << "'";
    if (tool) {
      // A found tool's own name equals the query, so lookup cannot return a near match.
      EXPECT_EQ(tool->name, c.name);
    }
  }
}

// The registry order is fixed and each name appears once. findTool hands back the element at the
// same address as the one in the registry. Every tool has a description and a run function.
TEST(Registry, HoldsEachToolOnceWithItsFunction) {
  const std::vector<std::string> expected = {
      "shell.run",      "shell.start",  "shell.read",    "shell.write",    "shell.stop",    "shell.jobs",
      "fs.list",      "fs.tree",       "fs.stat",        "fs.read",       "fs.read_many",
      "fs.write",       "fs.write_many", "fs.edit",      "fs.patch",       "fs.patch_many", "fs.delete",
      "fs.move",        "fs.undo",      "fs.diff",       "fs.diff_many",   "fs.mkdir",      "fs.search",
      "fs.outline",     "project.detect", "git.status",  "git.diff",       "browser.open",  "browser.screenshot",
      "desktop.screenshot", "desktop.ocr", "input.mouse", "input.keyboard",
  };
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Tool& tool : toolRegistry()) {
    names.push_back(tool.name);
    EXPECT_TRUE(seen.insert(tool.name).second) << "duplicate " << tool.name;
    EXPECT_EQ(findTool(tool.name), &tool) << tool.name;
    EXPECT_FALSE(tool.description.empty()) << tool.name;
    EXPECT_NE(tool.run, nullptr) << tool.name;
  }
  EXPECT_EQ(names, expected);
  std::vector<std::string> published;
  // publishedTools returns the six published tools, keeping the registry's order.
  for (const Tool* tool : publishedTools()) published.push_back(tool->name);
  EXPECT_EQ(published, (std::vector<std::string>{"browser.open", "browser.screenshot", "desktop.screenshot",
                                                 "desktop.ocr", "input.mouse", "input.keyboard"}));
  // The schema of a tool with many arguments is published sorted, whatever the
  // order the arguments were defined in.
  EXPECT_EQ(encodeJsonCompact(*toolJson(*findTool("shell.run")).find("schema")),
            R"({"command":"string","cwd":"string?","shell":"powershell|cmd","timeoutMs":"number?"})");
}

}  // namespace
}  // namespace havrel
