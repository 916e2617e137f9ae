// Fresh random UUIDs, the ids of replies to lines that carry none.
#pragma once

#include <string>

namespace orvik::mcp {

// A version 4 UUID in its 36-character text form.
std::string newRequestUuid();

}  // namespace orvik::mcp
