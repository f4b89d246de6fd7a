// The page developers' reference stays true to the code: every catalogue tool
// has its own section with each of its arguments, and every route the front
// door dispatches is documented.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/file_system.h"
#include "tools/catalogue.h"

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
  for (const Tool& tool : tools()) {
    std::string text = section(doc, "### `" + tool.Name + "`");
    ASSERT_FALSE(text.empty()) << "no section for " << tool.Name;
    EXPECT_NE(text.find(tool.RiskLevel), std::string::npos) << tool.Name;
    for (const auto& [argument, notation] : tool.Schema)
      EXPECT_NE(text.find("`" + argument + "`"), std::string::npos) << tool.Name << " argument " << argument;
    EXPECT_NE(text.find("Result"), std::string::npos) << tool.Name;
  }
}

TEST(ApiReference, EveryDispatchedRouteIsDocumented) {
  std::string doc = readSource("docs/api.md");
  std::string frontDoor = readSource("src/core/front_door.cpp");
  ASSERT_FALSE(frontDoor.empty());
  // Exact paths and prefixes as the front door compares them.
  std::regex pathPattern(R"rx((?:p ==|starts_with\() ?"(/[^"]*)")rx");
  std::set<std::string> paths;
  for (std::sregex_iterator it(frontDoor.begin(), frontDoor.end(), pathPattern), end; it != end; ++it)
    paths.insert((*it)[1]);
  ASSERT_TRUE(paths.contains("/health") && paths.contains("/tool/")) << "the route pattern found nothing";
  for (const auto& path : paths) {
    std::regex heading("\n## (GET|POST) " + std::regex_replace(path, std::regex(R"([.*+?^$()\[\]{}|\\])"), R"(\$&)"));
    EXPECT_TRUE(std::regex_search(doc, heading)) << "no route section for " << path;
  }
  // Each route section shows a curl call.
  std::regex routeHeading("\n## (GET|POST) [^\n]*");
  for (std::sregex_iterator it(doc.begin(), doc.end(), routeHeading), end; it != end; ++it) {
    std::string text = section(doc, it->str().substr(1));
    EXPECT_NE(text.find("curl "), std::string::npos) << it->str();
  }
}

}  // namespace
}  // namespace havrel
