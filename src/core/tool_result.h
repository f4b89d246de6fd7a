#pragma once
// What every tool returns: a result map, or an error value.
#include "core/error.h"
#include "core/json.h"

namespace havrel {

using ToolResult = Result<JsonMap>;

}  // namespace havrel
