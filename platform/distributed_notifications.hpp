// Distributed notifications carried as D-Bus signals on the user's session bus.
//
// A notification named "a.b.C.X" is the signal of interface "a.b.C", member
// "X". We post it from the object path "/a/b/C"; we observe it from any path
// and any sender. Its user info is the signal's first argument when that is an
// a{sv}; any other signal has no user info.
//
// Thread contract: the bus connection belongs to the main queue (the
// io_context given at construction) and is only ever touched there. Create and
// destroy the center on the main thread, before or while the main queue runs.
// `observe`, `subscribe`, `post` and `Subscription::next` may be called from
// any thread or task: they hop to the main queue, and an awaiting task resumes
// on its own executor, never inside a bus callback.
//
// Without a reachable bus (or once the connection ends) the center does
// nothing: observing delivers nothing, a subscription ends at once, posting
// is dropped. A bus that takes the connection but never answers counts as
// reachable until sd-bus gives up on it (after 90 s); only the bounds of
// `observe`, `subscribe` and `Subscription::next` end a wait on it sooner.
#pragma once

#include "platform/async.hpp"

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orvik::platform {

// A user-info value that is neither a boolean, a number nor a string
// (an array, a dictionary, a file descriptor, ...).
struct OtherValue {
    friend bool operator==(OtherValue, OtherValue) { return true; }
};

// Every D-Bus integer type lands in the signed or unsigned 64-bit kind.
using PropertyValue =
    std::variant<bool, std::int64_t, std::uint64_t, double, std::string, OtherValue>;
using UserInfo = std::map<std::string, PropertyValue, std::less<>>;

struct Notification {
    std::string name;
    std::optional<UserInfo> userInfo;
};

// One incoming signal is one Notification object, shared by every
// subscription that receives it: the pointer identifies the delivery.
using NotificationPtr = std::shared_ptr<const Notification>;

class BusConnection;

// The notifications of one name, in arrival order, from the moment
// `subscribe` returned until the Subscription is destroyed (from any thread).
// A default-constructed Subscription has ended.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // The next notification, or nullptr once `bound` has passed or when the
    // bus connection has ended. Await it from one task at a time.
    Task<NotificationPtr> next(std::chrono::steady_clock::duration bound);

    struct Subscriber;  // the shared state behind it

private:
    friend class BusConnection;
    explicit Subscription(std::shared_ptr<Subscriber> subscriber)
        : subscriber_(std::move(subscriber)) {}
    void leave() noexcept;
    std::shared_ptr<Subscriber> subscriber_;
};

class DistributedNotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // Connects to the session bus that the environment names, or to
    // `busAddress` when given. Never fails: without a bus it does nothing.
    explicit DistributedNotificationCenter(asio::io_context& mainQueue,
                                           std::optional<std::string> busAddress = std::nullopt);
    // Writes out what was posted, then closes the connection. Main thread.
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // Calls `observer` on the main thread for every notification of `name`,
    // for the life of the center. Nothing removes it. Returns once the
    // observation is in force at the bus (or could not be set up), or once
    // `bound` has passed: the observation then takes effect whenever the bus
    // confirms it.
    Task<void> observe(std::string name, Observer observer, std::chrono::steady_clock::duration bound);

    // A subscription that is in force at the bus when this returns: a
    // notification posted afterwards by anyone reaches it. Returns at the
    // latest once `bound` has passed: the subscription then takes effect
    // whenever the bus confirms it.
    Task<Subscription> subscribe(std::string name, std::chrono::steady_clock::duration bound);

    // Sends the notification at once, with the given user info (none by
    // default). Returns once it is handed to the connection.
    Task<void> post(std::string name, std::optional<UserInfo> userInfo = std::nullopt);

    // Whether the connection is (still) up. Main thread only.
    bool isConnected() const;

private:
    std::shared_ptr<BusConnection> connection_;
};

}  // namespace orvik::platform
