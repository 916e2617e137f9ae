// Opens a URL with the desktop's default handler of its scheme.
#pragma once

#include "platform/async.hpp"

#include <optional>
#include <string>

namespace orvik::platform {

// What the opener reported: no error when the handler application received
// the URL, else the error's own description.
struct OpenOutcome {
    std::optional<std::string> error;
};

}  // namespace orvik::platform
