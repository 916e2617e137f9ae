// The order of the family-list answers: names compared in Unicode
// normalisation form C, scalar value by scalar value; no case folding, no
// locale; canonically equivalent names keep their incoming order.
#pragma once

#include "tools/tool_services.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace orvik::tools {

// Views of `names` in that order, a stable sort that rewrites no name; they
// stay valid while `names` is unchanged. Nothing when a name is not
// well-formed UTF-8 and so has no place in the order.
std::optional<std::vector<std::string_view>> sortedInStandardOrder(const FamilyList& names);

}  // namespace orvik::tools
