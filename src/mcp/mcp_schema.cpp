/*
 * Turns a tool's schema notation strings into JSON Schema and builds the tools/list entry for a
 * tool. inputSchema takes each key's notation, decides whether the key is required from the
 * published part, and hands the whole notation to schemaOfNotation. schemaOfNotation cuts off any
 * extension after the published notation, recurses on the base and then adds numeric limits from
 * the extension. Otherwise it matches plain types, comma-separated text, arrays of objects and
 * name enumerations. objectSchema calls back into schemaOfNotation for each member, so objects can
 * nest. mcpToolJson joins that schema with hints derived from the tool's risk and name.
 */
#include "mcp/mcp_schema.h"

#include <optional>
#include <string>
#include <vector>

namespace havrel {
namespace {

// Splits text at the separators that are outside any "<...>" or "{...}".
std::vector<std::string_view> splitTopLevel(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  // Angle and curly brackets share one counter, so "a:x|b:array<{c:y|d:z}>" split on "|" gives
  // "a:x" and "b:array<{c:y|d:z}>".
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<' || c == '{') ++depth;
    else if (c == '>' || c == '}') --depth;
    else if (depth == 0 && separators.find(c) != std::string_view::npos) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The tail after the last separator is always pushed, so empty text yields one empty part and a
  // trailing separator yields an empty last part.
  parts.push_back(text.substr(start));
  return parts;
}

// Removes one trailing "?" from the caller's view in place and reports whether it was there.
bool optional(std::string_view& notation) {
  if (!notation.ends_with('?')) return false;
  notation.remove_suffix(1);
  return true;
}

bool isName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// "{key:notation,...}": an object schema, or null when it does not read.
Json objectSchema(std::string_view body) {
  if (!body.starts_with('{') || !body.ends_with('}')) return nullptr;
  body = body.substr(1, body.size() - 2);
  // Alternatives are detected over the whole body before members are read, so
  // "{path:string|url:string}" lists both properties and requires neither.
  bool alternatives = splitTopLevel(body, "|").size() > 1;
  JsonMap properties;
  JsonArray required;
  for (std::string_view member : splitTopLevel(body, ",|")) {
    // The first colon splits key from notation, so "k:array<{a:string}>" gives key "k" and
    // notation "array<{a:string}>".
    size_t colon = member.find(':');
    if (colon == std::string_view::npos) return nullptr;
    std::string_view key = member.substr(0, colon);
    std::string_view notation = member.substr(colon + 1);
    // Both "key?:string" and "key:string?" make the member optional.
    bool keyOptional = optional(key);
    bool valueOptional = optional(notation);
    if (!isName(key)) return nullptr;
    // A repeated key keeps the schema of its last notation.
    properties[std::string(key)] = schemaOfNotation(notation);
    if (!keyOptional && !valueOptional && !alternatives) required.emplace_back(std::string(key));
  }
  JsonMap schema{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

// A whole number of the notation's extension text, or nullopt.
std::optional<int64_t> wholeNumber(std::string_view text) {
  // Eighteen digits at most keep value * 10 + digit within int64_t; with no sign accepted,
  // negative bounds never read.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Adds "minimum", "maximum" and "default" from the "[MIN..MAX]=DEFAULT" that
// follows the published notation; an extension that does not read adds
// nothing.
void addLimits(std::string_view extension, JsonMap& schema) {
  std::string_view range;
  std::string_view fallback;
  // For "[1..8]=3" the range is "1..8" and the extension left is "=3"; without a closing "]"
  // nothing at all is added.
  if (extension.starts_with('[')) {
    size_t close = extension.find(']');
    if (close == std::string_view::npos) return;
    range = extension.substr(1, close - 1);
    extension.remove_prefix(close + 1);
  }
  if (extension.starts_with('=')) fallback = extension.substr(1);
  // Minimum and maximum are added together or not at all; the default is read on its own.
  if (size_t dots = range.find(".."); dots != std::string_view::npos) {
    auto low = wholeNumber(range.substr(0, dots));
    auto high = wholeNumber(range.substr(dots + 2));
    if (low && high) {
      schema["minimum"] = *low;
      schema["maximum"] = *high;
    }
  }
  if (auto value = wholeNumber(fallback)) schema["default"] = *value;
}

}  // namespace

Json schemaOfNotation(std::string_view notation) {
  std::string_view base = publishedNotation(notation);
  // For "number?[1..8]=3" the base "number?" becomes {"type": "number"} and addLimits reads
  // "[1..8]=3".
  if (base.size() < notation.size()) {
    Json schema = schemaOfNotation(base);
    if (schema.isMap()) addLimits(notation.substr(base.size()), schema.asMap());
    return schema;
  }
  // The "?" is dropped because optionality is recorded by inputSchema or objectSchema in
  // "required", not in the member's own schema.
  optional(notation);
  if (notation == "string" || notation == "number" || notation == "boolean") return JsonMap{{"type", notation}};
  if (notation == "array") return JsonMap{{"type", "array"}};
  if (notation.starts_with("comma-separated "))
    return JsonMap{{"type", "string"}, {"description", std::string(notation)}};
  // substr(6, size - 7) strips "array<" and ">"; an object that does not read falls through to the
  // description at the end, never to the enum branch.
  if (notation.starts_with("array<") && notation.ends_with('>')) {
    Json items = objectSchema(notation.substr(6, notation.size() - 7));
    if (!items.isNull()) return JsonMap{{"type", "array"}, {"items", std::move(items)}};
  } else if (notation.find('|') != std::string_view::npos) {
    JsonArray names;
    for (std::string_view name : splitTopLevel(notation, "|")) {
      // One part that is not a name turns the whole notation into a description only, as in "a|b
      // c".
      if (!isName(name)) return JsonMap{{"description", std::string(notation)}};
      names.emplace_back(std::string(name));
    }
    return JsonMap{{"type", "string"}, {"enum", std::move(names)}};
  }
  return JsonMap{{"description", std::string(notation)}};
}

Json inputSchema(const Tool& tool) {
  JsonMap properties;
  JsonArray required;
  for (const auto& [key, text] : tool.schema) {
    std::string_view notation = text;
    std::string_view base = publishedNotation(notation);
    // Optionality is read from the base, so "number?[1..8]=3" is optional while a "?" inside the
    // extension changes nothing.
    if (!optional(base)) required.emplace_back(key);
    properties[key] = schemaOfNotation(notation);
  }
  JsonMap schema{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

Json toolAnnotations(const Tool& tool) {
  // Read-only and idempotent both follow from low risk, and destructive only from high risk, so a
  // medium-risk tool gets none of the three.
  bool readOnly = tool.risk == Risk::Low;
  bool openWorld = tool.name == "shell.run" || tool.name == "browser.open";
  JsonRecord hints;
  hints.add("title", tool.name)
      .add("readOnlyHint", readOnly)
      .add("destructiveHint", tool.risk == Risk::High)
      .add("idempotentHint", readOnly)
      .add("openWorldHint", openWorld);
  return hints;
}

Json mcpToolJson(const Tool& tool) {
  JsonRecord record;
  record.add("name", tool.name)
      .add("description", tool.description)
      .add("inputSchema", inputSchema(tool))
      .add("annotations", toolAnnotations(tool));
  return record;
}

}  // namespace havrel
