// The order of the family-list answers: names compared in Unicode
// normalisation form C, scalar value by scalar value; no case folding, no
// locale; canonically equivalent names keep their incoming order.
#pragma once

#include "tools/tool_services.hpp"

namespace orvik::tools {

// Sorts `names` in place with a stable sort; the names themselves are not
// rewritten. Returns false, leaving `names` as they were, when a name is not
// well-formed UTF-8 and so has no place in the order.
[[nodiscard]] bool sortInStandardOrder(FamilyList& names);

}  // namespace orvik::tools
