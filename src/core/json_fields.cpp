/*
 * Reads members of a Json value into a caller's plain fields under a Strict or a Lenient rule.
 * Every lookup goes through member, which relies on Json::find and so finds nothing in a value
 * that is not an object. Lenient reads never fail and overwrite the field even when the member is
 * absent. Strict reads leave the field alone for absent or null members and return false for a
 * member of the wrong kind. The lenient conversions are delegated to the args.h helpers.
 */
#include "core/json_fields.h"

#include "core/args.h"

namespace havrel {
namespace {

// The member, or nullptr when absent (or the value is not an object).
const Json* member(const Json& object, std::string_view key) { return object.find(key); }

}  // namespace

const Json& memberOrNull(const Json& object, std::string_view key) {
  // A function-local static, so the returned reference stays valid after the call.
  static const Json null;
  const Json* value = member(object, key);
  return value ? *value : null;
}

bool readTextField(const Json& object, std::string_view key, FieldRule rule, std::string& out) {
  const Json* value = member(object, key);
  if (rule == FieldRule::Lenient) {
    // An absent member clears the field here, whereas the strict branch below keeps it.
    out = value ? stringValue(*value) : std::string();
    return true;
  }
  if (value == nullptr || value->isNull()) return true;
  if (!value->isString()) return false;
  out = value->asString();
  return true;
}

bool readBoolField(const Json& object, std::string_view key, FieldRule rule, bool& out) {
  const Json* value = member(object, key);
  if (rule == FieldRule::Lenient) {
    // An absent member gives false.
    out = value && boolValue(*value);
    return true;
  }
  if (value == nullptr || value->isNull()) return true;
  if (!value->isBool()) return false;
  out = value->asBool();
  return true;
}

std::string_view readTextFields(const Json& object, std::initializer_list<TextMember> members, FieldRule rule) {
  for (const TextMember& m : members)
    if (!readTextField(object, m.key, rule, *m.field)) return m.key;
  return {};
}

bool readTextArrayField(const Json& object, std::string_view key, FieldRule rule, std::vector<std::string>& out) {
  const Json* value = member(object, key);
  if (rule == FieldRule::Lenient) {
    // The field is emptied even when the member is absent or not an array.
    out.clear();
    if (value == nullptr || !value->isArray()) return true;
    for (const auto& item : value->asArray()) out.push_back(stringValue(item));
    return true;
  }
  if (value == nullptr || value->isNull()) return true;
  if (!value->isArray()) return false;
  // Items are collected into a temporary, so ["a", 3] returns false and leaves out exactly as it
  // was.
  std::vector<std::string> texts;
  for (const auto& item : value->asArray()) {
    if (item.isNull())
      texts.emplace_back();
    else if (item.isString())
      texts.push_back(item.asString());
    else
      return false;
  }
  out = std::move(texts);
  return true;
}

int64_t intField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value ? intValue(*value, 0) : 0;
}

JsonArray arrayField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  // Returns a copy of the array, not a reference into the object.
  return value && value->isArray() ? value->asArray() : JsonArray{};
}

}  // namespace havrel
