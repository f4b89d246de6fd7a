#pragma once
// The catalogue's rows as the Model Context Protocol lists them: a JSON
// Schema for the arguments, read from the row's schema notation, and the
// behaviour hints clients show their users.
#include <string_view>

#include "core/json.h"
#include "tools/registry.h"

namespace havrel {

// The JSON Schema of one notation of the catalogue:
//   "string", "number", "boolean", "array"      the type
//   "a|b|c"                                      text, one of the names
//   "comma-separated names"                      text, described as such
//   "array<{key:notation,key?:notation,...}>"    an array of such objects
//   "number?[1..8]=3"                            with "minimum", "maximum" and
//                                                "default" (registry.h)
// A trailing "?" marks a member optional (see inputSchema); inside an object
// "|" separates alternatives as "," separates members, and every member of
// an object with alternatives is optional. A notation it cannot read is
// described by its text alone.
Json schemaOfNotation(std::string_view notation);

// {"type": "object", "properties": {...}, "required": [...]}: a key is
// required unless its notation ends in "?".
Json inputSchema(const Tool& tool);

// {"title", "readOnlyHint", "destructiveHint", "idempotentHint",
// "openWorldHint"}: low risk reads only; high risk may change or delete what
// exists; the shell and the browser reach beyond this machine's files.
Json toolAnnotations(const Tool& tool);

// {"name", "description", "inputSchema", "annotations"} of a tools/list.
Json mcpToolJson(const Tool& tool);

}  // namespace havrel
