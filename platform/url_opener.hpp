// Opens a URL with the desktop's default handler of its scheme.
//
// Thread contract: `openWithSchemeHandler` may be called from any task on any
// executor, any number of times at once. The launches themselves run one
// after another on a GLib thread that belongs to the opener, started at the
// first call and kept for the life of the process.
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

// Starts the default handler of the URL's scheme, as GIO finds it in the XDG
// data and config folders, with the URL as its one argument, and reports once
// the handler was started, not when it is done. The calling task suspends
// without holding a thread and goes on on its own executor.
Task<OpenOutcome> openWithSchemeHandler(std::string url);

}  // namespace orvik::platform
