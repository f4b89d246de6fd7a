#pragma once
// Members of a JSON object read into plain fields. Each stored record picks
// one rule for a member of the wrong kind:
//  - Strict: an absent or null member leaves the field as it was, a member of
//    the field's kind sets it, any other kind is refused (the read gives
//    false and the field is left as it was).
//  - Lenient: never refused; the field takes the member as the lenient
//    argument readers do (core/args.h): text through stringValue, an integer
//    through intValue with 0 as fallback, a flag only from JSON true, an
//    array only from an array; absent gives the field's empty value.
// A value that is not an object has no members.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace havrel {

enum class FieldRule { Strict, Lenient };

// The member, or a null value when absent or when object is not an object.
const Json& memberOrNull(const Json& object, std::string_view key);

bool readTextField(const Json& object, std::string_view key, FieldRule rule, std::string& out);
bool readBoolField(const Json& object, std::string_view key, FieldRule rule, bool& out);

// Several text members at once, in the order listed: the key of the first one
// refused (the later ones are then not read), or empty text when all were read.
struct TextMember {
  std::string_view key;
  std::string* field;
};
std::string_view readTextFields(const Json& object, std::initializer_list<TextMember> members, FieldRule rule);

// Strict: an array whose items are text or null (null reads as empty text).
// Lenient: each item through stringValue.
bool readTextArrayField(const Json& object, std::string_view key, FieldRule rule, std::vector<std::string>& out);

// Lenient only: a member of another kind than integer has no strict form the
// stored records need (parsed numbers are doubles).
int64_t intField(const Json& object, std::string_view key);

// Lenient only: the array, else an empty one.
JsonArray arrayField(const Json& object, std::string_view key);

}  // namespace havrel
