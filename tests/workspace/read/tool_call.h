#pragma once
// Calls a reading tool directly and hands back its result map, failing the
// test when the tool fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tool_result.h"
#include "platform/paths.h"

namespace havrel::testing {

inline JsonMap callTool(ToolResult (*tool)(const JsonMap&), const JsonMap& args) {
  ToolResult result = tool(args);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? *result : JsonMap{};
}

inline std::string errorOf(ToolResult (*tool)(const JsonMap&), const JsonMap& args) {
  ToolResult result = tool(args);
  EXPECT_FALSE(result.has_value());
  return result ? std::string() : result.error().message;
}

inline const JsonArray& listAt(const JsonMap& map, const std::string& key) { return map.at(key).asArray(); }

inline std::string text(const Json& value, const std::string& key) { return value.find(key)->asString(); }
inline int64_t number(const Json& value, const std::string& key) { return value.find(key)->asInt(); }

// One field of every map in a list.
inline std::vector<std::string> texts(const JsonArray& items, const std::string& key) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(text(item, key));
  return out;
}

// A relative path written with "/" in the platform's separator, as the tools
// report relative paths.
inline std::string relativePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = platform::pathSeparator();
  return path;
}

}  // namespace havrel::testing
