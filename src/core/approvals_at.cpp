/*
 * Converts approval places to and from their stored names; parsing is exact and case-sensitive, so
 * "Page" names no place.
 */
#include "core/approvals_at.h"

namespace havrel {

std::optional<ApprovalsAt> parseApprovalsAt(std::string_view text) {
  if (text == "page") return ApprovalsAt::Page;
  if (text == "machine") return ApprovalsAt::Machine;
  return std::nullopt;
}

std::string_view approvalsAtName(ApprovalsAt place) { return place == ApprovalsAt::Machine ? "machine" : "page"; }

}  // namespace havrel
