#pragma once
// What a write accepts as the new content of a file. The lenient reader turns
// an absent, null, list or object value into empty text; a write refuses
// those ("content is required") rather than silently empty the file. Text,
// the empty text included, numbers and booleans are content (their text form).
#include "core/json.h"

namespace havrel {

inline bool isWritableContent(const Json& value) { return value.isString() || value.isNumber() || value.isBool(); }

}  // namespace havrel
