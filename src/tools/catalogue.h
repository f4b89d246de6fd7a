#pragma once
// The fixed, ordered catalogue of the 28 tools. Read-only after start.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "core/json.h"

namespace havrel {

// The 28 rows in catalogue order.
const std::vector<Tool>& tools();

// The 28 names; the six exposed local-control names.
const std::map<std::string, bool>& localBridgeToolNames();
const std::map<std::string, bool>& exposedLocalControlToolNames();

// A copy of the row named exactly name (case-sensitive), if any.
std::optional<Tool> findTool(std::string_view name);

// The six exposed rows, in catalogue order.
std::vector<Tool> exposedTools();

// A row as published: the six keys in declared order, schema keys sorted.
Json toolJson(const Tool& tool);

}  // namespace havrel
