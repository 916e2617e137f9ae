// The enabled-state watch: which user infos say what, and the end of the process.
#include "bridge/state_watch.hpp"

#include "app/server_enabled.hpp"
#include "bridge/notification_names.hpp"
#include "support/bus_signals.hpp"
#include "support/main_queue.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvik::bridge {
namespace {

using platform::OtherValue;
using platform::PropertyValue;
using platform::UserInfo;

// Wrapped in optional so that a case can also pass std::nullopt for no user info at all.
std::optional<UserInfo> with(std::string key, PropertyValue value) {
    UserInfo info;
    info.emplace(std::move(key), std::move(value));
    return info;
}

// Only booleans and numbers that are exactly 0 or 1 give a state, negative zero counting as 0;
// other numbers, NaN, strings even when they read "true", other value kinds, a key differing in
// case or by a trailing blank, and empty or absent user info all give nullopt.
TEST(EnabledState, ConvertsOnlyBooleansAndZeroOrOne) {
    struct Case {
        const char* name;
        std::optional<UserInfo> userInfo;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"true", with("state", true), true},
        {"false", with("state", false), false},
        {"signed 1", with("state", std::int64_t{1}), true},
        {"signed 0", with("state", std::int64_t{0}), false},
        {"unsigned 1", with("state", std::uint64_t{1}), true},
        {"unsigned 0", with("state", std::uint64_t{0}), false},
        {"double 1", with("state", 1.0), true},
        {"double 0", with("state", 0.0), false},
        {"negative zero", with("state", -0.0), false},
        {"2", with("state", std::int64_t{2}), std::nullopt},
        {"-1", with("state", std::int64_t{-1}), std::nullopt},
        {"huge unsigned", with("state", std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {"0.5", with("state", 0.5), std::nullopt},
        {"NaN", with("state", std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"string false", with("state", std::string("false")), std::nullopt},
        {"string true", with("state", std::string("true")), std::nullopt},
        {"string 0", with("state", std::string("0")), std::nullopt},
        {"array or dictionary", with("state", OtherValue{}), std::nullopt},
        {"key in other case", with("State", false), std::nullopt},
        {"key with a blank", with("state ", false), std::nullopt},
        {"other key only", with("enabled", false), std::nullopt},
        {"empty user info", UserInfo{}, std::nullopt},
        {"no user info", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enabledStateFrom(c.userInfo), c.expected);
    }
}

TEST(StateNotification, TrueAndIgnoredValuesLeaveTheProcessServing) {
    // Set first, so a handler that cleared the flag or ended the process on an ignored value would
    // fail below.
    app::isServerEnabled = true;
    for (auto userInfo : {with("state", true), with("state", std::string("false")),
                          with("State", false), with("state", std::int64_t{2}),
                          std::optional<UserInfo>{}}) {
        handleStateNotification({std::string(stateNotificationName), userInfo});
        EXPECT_TRUE(app::isServerEnabled);
    }
}

TEST(StateNotificationDeathTest, FalseEndsTheProcessWithStatusZeroAndNoOutput) {
    // Both a boolean false and an integer 0 must end the process; "^$" demands that it writes
    // nothing to stderr.
    for (PropertyValue disabled : {PropertyValue(false), PropertyValue(std::int64_t{0})}) {
        EXPECT_EXIT(handleStateNotification({std::string(stateNotificationName), with("state", disabled)}),
                    ::testing::ExitedWithCode(0), "^$");
    }
}

TEST(StateNotificationDeathTest, RegisteredWatchEndsTheProcessOnFalseFromTheBus) {
    // The statement starts worker threads and a bus connection, so the child re-runs the test
    // binary instead of forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::PrivateBus bus;
    auto watchThenEmitFalse = [&] {
        test::MainQueue queue;
        platform::DistributedNotificationCenter center(queue.context(), bus.address());
        // The watch is registered before the signal is emitted; the other order could lose the
        // signal.
        queue.run(registerStateWatch(center, std::chrono::hours(1)));
        test::emitSignal(bus.address(), std::string(stateNotificationName), {R"({"state": <false>})"});
        // Serves the main queue until the handler ends the process or 30 s pass, since the
        // predicate never holds.
        queue.serveUntil([] { return false; }, std::chrono::seconds(30));
        // Reached only when no exit happened, and status 3 then fails the expected exit code 0.
        std::exit(3);
    };
    EXPECT_EXIT(watchThenEmitFalse(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace orvik::bridge
