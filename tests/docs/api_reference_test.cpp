// The page developers' reference stays true to the code: every catalogue tool
// has its own section with each of its arguments, and every route in the
// route table is documented.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/file_system.h"
#include "main/bridge.h"
#include "support/test_environment.h"
#include "tools/registry.h"

namespace havrel {
namespace {

std::string readSource(const std::string& relative) {
  return platform::readWholeFile(std::string(HAVREL_SOURCE_DIR) + "/" + relative).value_or("");
}

// The text of the section that starts at heading, up to the next heading of
// the same or a higher level.
std::string section(const std::string& doc, const std::string& heading) {
  size_t at = doc.find("\n" + heading + "\n");
  if (at == std::string::npos) return {};
  size_t level = heading.find(' ');
  size_t end = doc.find("\n" + std::string(level, '#') + " ", at + heading.size() + 1);
  size_t higher = level > 2 ? doc.find("\n" + std::string(level - 1, '#') + " ", at + heading.size() + 1) : end;
  return doc.substr(at, std::min(end, higher) - at);
}

TEST(ApiReference, EveryToolHasASectionWithItsArguments) {
  std::string doc = readSource("docs/api.md");
  ASSERT_FALSE(doc.empty());
  for (const Tool& tool : toolRegistry()) {
    std::string text = section(doc, "### `" + tool.name + "`");
    ASSERT_FALSE(text.empty()) << "no section for " << tool.name;
    EXPECT_NE(text.find(riskName(tool.risk)), std::string::npos) << tool.name;
    for (const auto& [argument, notation] : tool.schema)
      EXPECT_NE(text.find("`" + argument + "`"), std::string::npos) << tool.name << " argument " << argument;
    EXPECT_NE(text.find("Result"), std::string::npos) << tool.name;
  }
}

TEST(ApiReference, EveryRouteIsDocumented) {
  std::string doc = readSource("docs/api.md");
  testing::TestEnvironment env;
  Bridge bridge(Settings{}, env);
  ASSERT_GE(bridge.routes.all().size(), 13u) << "the route table is not filled";
  for (const Route& route : bridge.routes.all())
    EXPECT_NE(doc.find("\n## " + route.method + " " + route.pattern + "\n"), std::string::npos)
        << "no route section for " << route.method << " " << route.pattern;
  // Each route section shows a curl call.
  std::regex routeHeading("\n## (GET|POST) [^\n]*");
  for (std::sregex_iterator it(doc.begin(), doc.end(), routeHeading), end; it != end; ++it) {
    std::string text = section(doc, it->str().substr(1));
    EXPECT_NE(text.find("curl "), std::string::npos) << it->str();
  }
}

}  // namespace
}  // namespace havrel
