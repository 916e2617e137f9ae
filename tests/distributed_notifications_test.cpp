// The notification center against a real dbus-daemon of the test's own.
#include "platform/distributed_notifications.hpp"
#include "support/bus_signals.hpp"
#include "support/main_queue.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <vector>

namespace orvik::platform {
namespace {

using namespace std::chrono_literals;
using test::MainQueue;
using test::PrivateBus;

// The three signal names used throughout: the state broadcast, the request, and the response.
const std::string stateName = "kelvo.Orvik.MCPServer.State";
const std::string requestName = "kelvo.Orvik.MCPServer.RequestForMainApp";
const std::string responseName = "kelvo.Orvik.MCPServer.ResponseFromMainApp";

UserInfo makeInfo(std::vector<std::pair<std::string, PropertyValue>> entries) {
    return UserInfo(entries.begin(), entries.end());
}
// A user info holding only a boolean "state" entry.
UserInfo stateInfo(bool state) { return makeInfo({{"state", PropertyValue(state)}}); }

// Each test gets its own private bus and main queue. Members are built in declaration order, so
// the bus exists before center connects to its address, and center is destroyed before the queue
// and the bus.
class NotificationCenterTest : public ::testing::Test {
protected:
    // Sends a signal through the bus address from outside any DistributedNotificationCenter. The
    // arguments are GVariant text notation, as the cases below show.
    void emit(const std::string& name, const std::vector<std::string>& arguments,
              const std::string& objectPath = test::defaultObjectPath) {
        test::emitSignal(bus.address(), name, arguments, objectPath);
    }

    // Runs observe on the queue until it returns, with a one-hour bound on the bus's confirmation.
    void observe(DistributedNotificationCenter& on, const std::string& name,
                 DistributedNotificationCenter::Observer observer) {
        queue.run(on.observe(name, std::move(observer), 1h));
    }

    PrivateBus bus;
    MainQueue queue;
    std::unique_ptr<DistributedNotificationCenter> center =
        std::make_unique<DistributedNotificationCenter>(queue.context(), bus.address());
};

TEST_F(NotificationCenterTest, ObserverReadsEveryKindOfUserInfo) {
    auto info = [](std::string key, PropertyValue value) {
        UserInfo userInfo;
        userInfo.emplace(std::move(key), std::move(value));
        return std::optional<UserInfo>(std::move(userInfo));
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<UserInfo> expected;
        std::string objectPath = "/kelvo/Orvik/MCPServer";
    };
    // Expected mapping: unsigned integers become uint64 and signed ones int64, object paths become
    // strings, and arrays and dictionaries become OtherValue. Only a first argument of type a{sv}
    // yields user info; anything else still delivers a notification, but with nullopt user info.
    // The emitting object path does not filter delivery.
    const std::vector<Case> cases = {
        {"boolean", {R"({"state": <false>})"}, info("state", false)},
        {"byte", {R"({"state": <byte 1>})"}, info("state", std::uint64_t{1})},
        {"int16", {R"({"state": <int16 -3>})"}, info("state", std::int64_t{-3})},
        {"uint16", {R"({"state": <uint16 3>})"}, info("state", std::uint64_t{3})},
        {"int32", {R"({"state": <1>})"}, info("state", std::int64_t{1})},
        {"uint32", {R"({"state": <uint32 0>})"}, info("state", std::uint64_t{0})},
        {"int64", {R"({"state": <int64 -9000000000>})"}, info("state", std::int64_t{-9000000000})},
        {"uint64", {R"({"state": <uint64 18000000000000000000>})"}, info("state", std::uint64_t{18000000000000000000u})},
        {"double", {R"({"state": <1.5>})"}, info("state", 1.5)},
        {"string", {R"({"state": <"false">})"}, info("state", std::string("false"))},
        {"object path", {R"({"state": <objectpath "/a">})"}, info("state", std::string("/a"))},
        {"array", {R"({"state": <[1, 2]>})"}, info("state", OtherValue{})},
        {"dictionary", {R"({"state": <{"a": <1>}>})"}, info("state", OtherValue{})},
        {"empty", {"@a{sv} {}"}, UserInfo{}},
        {"several keys", {R"({"State": <false>, "other": <"x">})"},
         makeInfo({{"State", false}, {"other", std::string("x")}})},
        {"no argument", {}, std::nullopt},
        {"not a dictionary", {R"("state")"}, std::nullopt},
        {"dictionary of strings", {R"(@a{ss} {"state": "false"})"}, std::nullopt},
        {"user info second", {"1", R"({"state": <true>})"}, std::nullopt},
        {"any object path", {R"({"state": <true>})"}, info("state", true), "/some/where/else"},
    };

    std::vector<Notification> received;
    observe(*center, stateName, [&](const Notification& n) { received.push_back(n); });
    for (const auto& c : cases) emit(stateName, c.arguments, c.objectPath);
    // Notifications arrive in emission order, which the index-by-index comparison below depends
    // on.
    queue.serveUntil([&] { return received.size() >= cases.size(); });

    ASSERT_EQ(received.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(received[i].name, stateName);
        EXPECT_EQ(received[i].userInfo, cases[i].expected);
    }
}

TEST_F(NotificationCenterTest, PostedUserInfoArrivesAsSent) {
    // A second connection on the same bus, so the post must cross the daemon to arrive.
    DistributedNotificationCenter listener(queue.context(), bus.address());
    std::optional<Notification> received;
    observe(listener, stateName, [&](const Notification& n) { received = n; });

    UserInfo sent = makeInfo({{"b", true}, {"i", std::int64_t{-2}}, {"u", std::uint64_t{2}}, {"d", 0.5},
                              {"s", std::string("text")}, {"o", OtherValue{}}});
    // Every supported kind is sent, including OtherValue, and must compare equal on arrival.
    queue.run(center->post(stateName, sent));
    queue.serveUntil([&] { return received.has_value(); });
    EXPECT_EQ(received->userInfo, sent);
}

// A responder on another connection answers every request at once; a
// subscription made before the request must see every answer.
TEST_F(NotificationCenterTest, SubscriptionInForceBeforePostCannotMissTheAnswer) {
    DistributedNotificationCenter responder(queue.context(), bus.address());
    observe(responder, requestName, [&](const Notification&) {
        // The observer is a plain callback, so it spawns the post onto the main context instead of
        // awaiting it.
        asio::co_spawn(queue.context(), responder.post(responseName), asio::detached);
    });

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The subscription is awaited before the request is posted, so the response cannot come
        // before the match is in force. Fifty rounds give an ordering race many chances to show.
        auto answer = queue.run([&]() -> Task<NotificationPtr> {
            auto subscription = co_await center->subscribe(responseName, 1h);
            co_await center->post(requestName);
            co_return co_await subscription.next(30s);
        }());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->name, responseName);
        // A post without user info arrives with nullopt user info, not an empty map.
        EXPECT_EQ(answer->userInfo, std::nullopt);
    }
}

// While the daemon is frozen our match cannot be in force, so neither call may return.
TEST_F(NotificationCenterTest, SubscribeAndObserveReturnOnlyOnceTheBusHasConfirmedTheMatch) {
    struct Case {
        const char* name;
        std::function<Task<void>()> call;
    };
    const Case cases[] = {
        {"subscribe", [&]() -> Task<void> { co_await center->subscribe(responseName, 1h); }},
        {"observe", [&]() -> Task<void> { co_await center->observe(responseName, [](const Notification&) {}, 1h); }},
    };
    // This call makes the connection exist before the daemon is paused, so any later blocking can
    // only come from the new match.
    queue.run(center->subscribe(stateName, 1h));  // connected
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus.pause();
        bool returned = false;
        // Spawned on the worker pool so the main queue stays free to serve. returned is only
        // written through a post to the main context, the thread that reads it.
        asio::co_spawn(queue.workers(), [&]() -> Task<void> {
            co_await c.call();
            asio::post(queue.context(), [&] { returned = true; });
        }, asio::detached);
        // 300 ms is taken as long enough for a wrongly early return to show.
        queue.serveFor(300ms);
        EXPECT_FALSE(returned) << "returned while the bus could not have seen the match";
        bus.resume();
        EXPECT_TRUE(queue.serveUntil([&] { return returned; }));
    }
}

// A bus that does not answer holds observe only until its bound; the
// observation is not dropped for it, and takes effect once the bus answers.
TEST_F(NotificationCenterTest, ObserveReturnsAtItsBoundAndTheObservationTakesEffectLater) {
    queue.run(center->subscribe(stateName, 1h));  // connected
    int received = 0;
    // observe must still return at its 100 ms bound while the daemon is paused. The 10 s limit on
    // queue.run catches it hanging.
    bus.pause();
    // The guard stays well below the 25 s after which sd-bus itself gives up on the confirmation.
    queue.run(center->observe(responseName, [&](const Notification&) { ++received; }, 100ms), 10s);
    bus.resume();
    // The bus answers in order: once this later match is in force, so is the observation.
    queue.run(center->subscribe(requestName, 1h));
    // Emitted with no arguments; only the count of deliveries matters here.
    emit(responseName, {});
    EXPECT_TRUE(queue.serveUntil([&] { return received == 1; }));
}

TEST_F(NotificationCenterTest, OneSignalIsOneNotificationForEverySubscription) {
    DistributedNotificationCenter poster(queue.context(), bus.address());
    // Three subscriptions on the same center and one post. All three next() calls must return the
    // same pointer, so one signal is shared and not copied per subscription.
    auto [first, second, third] = queue.run([&]() -> Task<std::tuple<NotificationPtr, NotificationPtr, NotificationPtr>> {
        auto a = co_await center->subscribe(responseName, 1h);
        auto b = co_await center->subscribe(responseName, 1h);
        auto c = co_await center->subscribe(responseName, 1h);
        co_await poster.post(responseName);
        co_return std::tuple{co_await a.next(30s), co_await b.next(30s), co_await c.next(30s)};
    }());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

TEST_F(NotificationCenterTest, NotificationsQueueInOrderAndTheBoundEndsTheWait) {
    DistributedNotificationCenter poster(queue.context(), bus.address());
    auto outcome = queue.run([&]() -> Task<std::vector<std::optional<UserInfo>>> {
        auto subscription = co_await center->subscribe(stateName, 1h);
        for (bool state : {true, false}) co_await poster.post(stateName, stateInfo(state));
        std::vector<std::optional<UserInfo>> seen;
        while (auto n = co_await subscription.next(500ms)) seen.push_back(n->userInfo);
        co_return seen;
    }());
    std::vector<std::optional<UserInfo>> expected{stateInfo(true), stateInfo(false)};
    EXPECT_EQ(outcome, expected);
}

TEST_F(NotificationCenterTest, LateSubscriptionDoesNotSeeEarlierSignal) {
    DistributedNotificationCenter poster(queue.context(), bus.address());
    auto [early, late] = queue.run([&]() -> Task<std::pair<NotificationPtr, NotificationPtr>> {
        auto before = co_await center->subscribe(responseName, 1h);
        co_await poster.post(responseName);
        auto seen = co_await before.next(30s);
        auto after = co_await center->subscribe(responseName, 1h);
        // The second subscription was made after the signal, so its 300 ms wait must end with
        // null.
        co_return std::pair{seen, co_await after.next(300ms)};
    }());
    EXPECT_NE(early, nullptr);
    EXPECT_EQ(late, nullptr);
}

TEST_F(NotificationCenterTest, EndOfTheBusEndsWaitingSubscriptions) {
    // Subscribed while the bus is alive; the pending next() below must then be ended by the daemon
    // stopping, not by its one-hour bound.
    auto subscription = queue.run(center->subscribe(responseName, 1h));
    bool ended = false;
    asio::co_spawn(queue.workers(), [&]() -> Task<void> {
        auto n = co_await subscription.next(1h);
        asio::post(queue.context(), [&, gotNothing = n == nullptr] { ended = gotNothing; });
    }, asio::detached);
    // Stopping the daemon must wake the waiting next() with null and leave the center
    // disconnected.
    bus.stop();
    EXPECT_TRUE(queue.serveUntil([&] { return ended; }));
    EXPECT_FALSE(center->isConnected());
    // After the loss, post, subscribe and next all return at once, with next yielding null instead
    // of waiting its hour.
    auto later = queue.run([&]() -> Task<NotificationPtr> {
        co_await center->post(requestName);
        auto again = co_await center->subscribe(responseName, 1h);
        co_return co_await again.next(1h);
    }());
    EXPECT_EQ(later, nullptr);
}

TEST(NotificationCenterWithoutBus, DoesNothingAndNeverWaits) {
    struct Case {
        const char* name;
        std::optional<std::string> address;
    };
    // From the environment: no session bus address and no runtime folder with a bus socket.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvik/bus", 1);
    // Three ways of having no bus: the environment pointing at a missing socket, an explicit
    // missing socket, and an unparsable address.
    for (const auto& c : {Case{"from the environment", std::nullopt},
                          Case{"given", "unix:path=/nonexistent/orvik/bus"},
                          Case{"malformed", "no address at all"}}) {
        SCOPED_TRACE(c.name);
        MainQueue queue;
        DistributedNotificationCenter center(queue.context(), c.address);
        EXPECT_FALSE(center.isConnected());
        // Every call must return promptly. next() gives null long before its hour, and the 10 s
        // limit on queue.run enforces this. The observer must never run.
        auto n = queue.run([&]() -> Task<NotificationPtr> {
            co_await center.observe(stateName, [](const Notification&) { ADD_FAILURE(); }, 1h);
            co_await center.post(requestName);
            auto subscription = co_await center.subscribe(responseName, 1h);
            co_return co_await subscription.next(1h);
        }(), std::chrono::seconds(10));
        EXPECT_EQ(n, nullptr);
    }
}

}  // namespace
}  // namespace orvik::platform
