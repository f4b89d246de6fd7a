// The catalogue's argument notation read as JSON Schema, and the hints each
// tool is listed with.
#include <gtest/gtest.h>

#include <string>

#include "mcp/mcp_schema.h"
#include "tools/registry.h"

namespace havrel {
namespace {

// The table fixes the notation rules: a trailing ? only marks an argument as optional and leaves
// no mark in the schema; a|b becomes a string enum; array<{...}> becomes an array of objects whose
// members without ? are required; [lo..hi] and =n add minimum, maximum and default; and text that
// does not parse becomes a description of itself.
TEST(McpSchema, NotationsBecomeJsonSchema) {
  struct Case {
    const char* notation;
    const char* schema;  // compact JSON
  };
  const Case cases[] = {
      {"string", R"({"type":"string"})"},
      {"string?", R"({"type":"string"})"},
      {"number?", R"({"type":"number"})"},
      {"boolean?", R"({"type":"boolean"})"},
      {"array?", R"({"type":"array"})"},
      {"powershell|cmd", R"({"enum":["powershell","cmd"],"type":"string"})"},
      {"name|content?", R"({"enum":["name","content"],"type":"string"})"},
      {"comma-separated names?", R"({"description":"comma-separated names","type":"string"})"},
      {"array<{path:string,content:string,expectedHash?:string,expectedMissing?:boolean}>",
       R"({"items":{"properties":{"content":{"type":"string"},"expectedHash":{"type":"string"},)"
       R"("expectedMissing":{"type":"boolean"},"path":{"type":"string"}},"required":["path","content"],)"
       R"("type":"object"},"type":"array"})"},
      {"array<{path:string,hunks:array<{search:string,replace:string}>}>",
       R"({"items":{"properties":{"hunks":{"items":{"properties":{"replace":{"type":"string"},)"
       R"("search":{"type":"string"}},"required":["search","replace"],"type":"object"},"type":"array"},)"
       R"("path":{"type":"string"}},"required":["path","hunks"],"type":"object"},"type":"array"})"},
      // Alternatives: every member optional.
      {"array<{path:string,hunks:array?|content?:string}>",
       R"({"items":{"properties":{"content":{"type":"string"},"hunks":{"type":"array"},)"
       R"("path":{"type":"string"}},"type":"object"},"type":"array"})"},
      // The range a tool clamps to and its default.
      {"number?[1..8]=3", R"({"default":3,"maximum":8,"minimum":1,"type":"number"})"},
      {"number?=120000", R"({"default":120000,"type":"number"})"},
      {"number[0..8]", R"({"maximum":8,"minimum":0,"type":"number"})"},
      {"number?[1..x]=y", R"({"type":"number"})"},
      // What does not read is described, not guessed.
      {"array<{not a member}>", R"({"description":"array\u003c{not a member}\u003e"})"},
      {"a b|c", R"({"description":"a b|c"})"},
      {"whatever", R"({"description":"whatever"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeJsonCompact(schemaOfNotation(c.notation)), c.schema) << c.notation;
}

TEST(McpSchema, RequiredAreTheArgumentsWithoutAQuestionMark) {
  // Both of fs.move's arguments lack a ?, so both are listed under required.
  EXPECT_EQ(encodeJsonCompact(inputSchema(*findTool("fs.move"))),
            R"({"properties":{"path":{"type":"string"},"targetPath":{"type":"string"}},)"
            R"("required":["path","targetPath"],"type":"object"})");
  // A tool without arguments still gets an empty properties object, and no required list.
  EXPECT_EQ(encodeJsonCompact(inputSchema(*findTool("desktop.screenshot"))), R"({"properties":{},"type":"object"})");
  // Every row reads into a schema with no notation left undescribed at the
  // top level.
  for (const Tool& tool : toolRegistry()) {
    Json schema = inputSchema(tool);
    // For each registry row, every argument key must map to a property that has a type, so no
    // top-level notation falls back to a bare description.
    for (const auto& [key, notation] : tool.schema) {
      const Json* property = schema.find("properties")->find(key);
      ASSERT_TRUE(property) << tool.name << " " << key;
      EXPECT_TRUE(property->find("type")) << tool.name << " " << key << ": " << notation;
    }
  }
}

// Ranges and defaults are for agents only: the page's list shows the
// notation as it always has.
TEST(McpSchema, ThePublishedNotationLeavesRangesOut) {
  // The range and default are removed while the ? marker stays; array notations pass through
  // unchanged.
  EXPECT_EQ(publishedNotation("number?[1..8]=3"), "number?");
  EXPECT_EQ(publishedNotation("number?=120000"), "number?");
  EXPECT_EQ(publishedNotation("array<{path:string}>"), "array<{path:string}>");
  Json listed = inputSchema(*findTool("fs.tree"));
  // fs.tree's maxDepth shows both sides: the agent's schema has the range and default, while the
  // page's toolJson shows only "number?".
  EXPECT_EQ(encodeJsonCompact(*listed.find("properties")->find("maxDepth")),
            R"({"default":3,"maximum":8,"minimum":1,"type":"number"})");
  EXPECT_EQ(*toolJson(*findTool("fs.tree")).find("schema")->find("maxDepth"), Json("number?"));
  // No published notation in any registry row contains '[' or '='.
  for (const Tool& tool : toolRegistry()) {
    Json published = toolJson(tool);
    for (const auto& [key, notation] : published.find("schema")->asMap())
      EXPECT_EQ(notation.asString().find_first_of("[="), std::string::npos) << tool.name << " " << key;
  }
}

// From the table: the read tools are read-only; fs.delete, fs.write_many and shell.run are
// destructive; shell.run and browser.open are open-world; fs.mkdir and desktop.screenshot have
// none of the three hints. The title is always the tool name.
TEST(McpSchema, HintsFollowTheRisk) {
  struct Case {
    const char* tool;
    bool readOnly;
    bool destructive;
    bool openWorld;
  };
  const Case cases[] = {
      {"fs.read", true, false, false},      {"fs.search", true, false, false},
      {"fs.mkdir", false, false, false},    {"fs.delete", false, true, false},
      {"fs.write_many", false, true, false}, {"shell.run", false, true, true},
      {"browser.open", false, false, true}, {"desktop.screenshot", false, false, false},
  };
  for (const Case& c : cases) {
    Json hints = toolAnnotations(*findTool(c.tool));
    EXPECT_EQ(*hints.find("title"), Json(c.tool));
    EXPECT_EQ(*hints.find("readOnlyHint"), Json(c.readOnly)) << c.tool;
    EXPECT_EQ(*hints.find("destructiveHint"), Json(c.destructive)) << c.tool;
    EXPECT_EQ(*hints.find("openWorldHint"), Json(c.openWorld)) << c.tool;
  }
}

}  // namespace
}  // namespace havrel
