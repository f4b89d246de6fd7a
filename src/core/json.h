#pragma once
// The JSON value of the bridge. Two kinds of object: a JsonMap, written with
// its keys in ascending byte order, and a JsonRecord, written in the order its
// fields were added (config, catalogue rows, events, journals). Numbers parsed
// from JSON text are doubles; integers the program produces stay 64-bit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"

namespace havrel {

class Json;
using JsonArray = std::vector<Json>;
using JsonMap = std::map<std::string, Json, std::less<>>;

struct JsonRecord {
  std::vector<std::pair<std::string, Json>> fields;
  JsonRecord& add(std::string key, Json value);
  const Json* find(std::string_view key) const;
};

class Json {
 public:
  enum class Kind { Null, Bool, Int, Double, String, Array, Map, Record };

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : v_(b) {}
  Json(int i) : v_(int64_t{i}) {}
  Json(long i) : v_(int64_t{i}) {}
  Json(long long i) : v_(int64_t(i)) {}
  Json(unsigned i) : v_(int64_t{i}) {}
  Json(unsigned long i) : v_(int64_t(i)) {}
  Json(unsigned long long i) : v_(int64_t(i)) {}
  Json(double d) : v_(d) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string s) : v_(std::move(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(JsonArray a) : v_(std::move(a)) {}
  Json(JsonMap m) : v_(std::move(m)) {}
  Json(JsonRecord r) : v_(std::move(r)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInt() const { return kind() == Kind::Int; }
  bool isDouble() const { return kind() == Kind::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isMap() const { return kind() == Kind::Map; }
  bool isRecord() const { return kind() == Kind::Record; }
  bool isObject() const { return isMap() || isRecord(); }

  // Accessors require the matching kind.
  bool asBool() const { return std::get<bool>(v_); }
  int64_t asInt() const { return std::get<int64_t>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  std::string& asString() { return std::get<std::string>(v_); }
  const JsonArray& asArray() const { return std::get<JsonArray>(v_); }
  JsonArray& asArray() { return std::get<JsonArray>(v_); }
  const JsonMap& asMap() const { return std::get<JsonMap>(v_); }
  JsonMap& asMap() { return std::get<JsonMap>(v_); }
  const JsonRecord& asRecord() const { return std::get<JsonRecord>(v_); }
  JsonRecord& asRecord() { return std::get<JsonRecord>(v_); }

  // Member of a map or record; nullptr when absent or not an object.
  const Json* find(std::string_view key) const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, JsonArray, JsonMap, JsonRecord> v_;
};

bool operator==(const JsonRecord& a, const JsonRecord& b);

// Writes JSON text. Indented: two spaces per level, no trailing newline.
// "<", ">", "&" become \u003c \u003e \u0026; invalid UTF-8 becomes \ufffd.
// Fails only for a non-finite double.
Result<std::string> encodeJson(const Json& value, bool indent);
std::string encodeJsonIndented(const Json& value);  // empty text on failure
std::string encodeJsonCompact(const Json& value);   // empty text on failure
// The length of encodeJson(value, false), found without writing the text.
std::optional<size_t> compactJsonSize(const Json& value);
size_t compactJsonSize(std::string_view text);  // of the text as a JSON string

// A double in its shortest round-trip form: 5, 0.5, 1e+21, 1e-7.
std::string formatJsonNumber(double d);

// Parses one JSON text. Objects become JsonMaps (a repeated key keeps its last
// value), numbers doubles. Nesting deeper than 512 levels, trailing content,
// and numbers outside a double's range are errors ("Invalid JSON").
// Invalid UTF-8 inside strings is kept as bytes.
Result<Json> parseJson(std::string_view text);

}  // namespace havrel
