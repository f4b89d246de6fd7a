#pragma once
// Where risky tool calls are answered: "page" lets the paired page approve
// its own calls (the default), "machine" leaves the answer to the person at
// this computer, through the status page's console.
#include <optional>
#include <string_view>

namespace havrel {

enum class ApprovalsAt { Page, Machine };

// Exactly "page" or "machine"; anything else names no place.
std::optional<ApprovalsAt> parseApprovalsAt(std::string_view text);

// "page" or "machine".
std::string_view approvalsAtName(ApprovalsAt place);

}  // namespace havrel
