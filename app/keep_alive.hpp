// The park: how the main task stays suspended for the life of the process.
#pragma once

#include "platform/async.hpp"

namespace orvik::app {

// Suspends the calling task for good. Its continuation is stored and never
// resumed, so the task holds no thread and never goes on.
platform::Task<void> parkForever();

}  // namespace orvik::app
