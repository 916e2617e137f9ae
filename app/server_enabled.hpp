// The process-wide enabled flag: written only by the state watch on the main
// thread, read first by every tool call on a worker thread.
#pragma once

#include <atomic>

namespace orvik::app {

inline std::atomic<bool> isServerEnabled{true};

}  // namespace orvik::app
