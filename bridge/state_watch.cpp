// The enabled-state watch.
#include "bridge/state_watch.hpp"

#include "app/server_enabled.hpp"
#include "bridge/notification_names.hpp"

#include <unistd.h>

#include <variant>

namespace orvik::bridge {

namespace {

// Only values equal to exactly 0 or 1 give a state; 2, -1 or 0.5 give nothing.
template <class Number>
std::optional<bool> fromNumber(Number number) {
    if (number == 0) return false;
    if (number == 1) return true;
    return std::nullopt;
}

}  // namespace

std::optional<bool> enabledStateFrom(const std::optional<platform::UserInfo>& userInfo) {
    if (!userInfo) return std::nullopt;
    auto found = userInfo->find("state");
    if (found == userInfo->end()) return std::nullopt;
    // bool is tested before the arithmetic case because bool is also an arithmetic type.
    return std::visit(
        [](const auto& value) -> std::optional<bool> {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, bool>) return value;
            else if constexpr (std::is_arithmetic_v<V>) return fromNumber(value);
            else return std::nullopt;  // strings, whatever they say, and every other kind
        },
        found->second);
}

void handleStateNotification(const platform::Notification& notification) {
    auto enabled = enabledStateFrom(notification.userInfo);
    // A notification without a readable state leaves the flag and the process as they are.
    if (!enabled) return;
    // The flag is stored before the exit check, so true leaves the process running with the flag
    // set.
    app::isServerEnabled.store(*enabled);
    // _exit, not exit: static destructors racing the worker threads could
    // turn status 0 into a crash.
    if (!*enabled) _exit(0);
}

platform::Task<void> registerStateWatch(platform::DistributedNotificationCenter& center,
                                        std::chrono::steady_clock::duration bound) {
    co_await center.observe(std::string(stateNotificationName), &handleStateNotification, bound);
}

}  // namespace orvik::bridge
