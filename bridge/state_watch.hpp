// The watch of the font-manager application's enabled state: a "state" of
// false ends the process at once.
#pragma once

#include "platform/distributed_notifications.hpp"

#include <chrono>
#include <optional>

namespace orvik::bridge {

// What a state notification's user info says: true or false under the exact
// key "state" (a boolean, or a number equal to 0 or 1), else nothing.
std::optional<bool> enabledStateFrom(const std::optional<platform::UserInfo>& userInfo);

// Stores the state into the enabled flag; on false ends the process with
// status 0 before anything else happens. Runs on the main thread.
void handleStateNotification(const platform::Notification& notification);

// Observes the state notification for the life of the process; returns once
// the observation is in force, so that no later state is missed, or once
// `bound` has passed on a bus that does not answer (the watch then takes
// effect whenever the bus confirms it).
platform::Task<void> registerStateWatch(platform::DistributedNotificationCenter& center,
                                        std::chrono::steady_clock::duration bound);

}  // namespace orvik::bridge
