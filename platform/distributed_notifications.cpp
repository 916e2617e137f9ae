// The session-bus connection behind distributed notifications: one sd-bus
// connection, driven by the main queue's reactor, with one bus match per
// subscribed name shared by all of that name's subscriptions.
#include "platform/distributed_notifications.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <systemd/sd-bus.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>

namespace orvik::platform {

namespace {

// D-Bus coordinates derived from a notification name. `post` uses all three; the match functions
// use only the interface and member.
struct SignalName {
    std::string interface;
    std::string member;
    std::string objectPath;
};

// "a.b.C.X" is interface "a.b.C", member "X", posted from "/a/b/C".
std::optional<SignalName> splitName(std::string_view name) {
    // The last dot splits the name. A name without a dot, or with a dot first or last, such as "X"
    // or "a.", gives nothing, so every operation on it does nothing.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    SignalName signal{std::string(name.substr(0, dot)), std::string(name.substr(dot + 1)), "/"};
    for (char c : signal.interface) signal.objectPath += c == '.' ? '/' : c;
    return signal;
}

// True only for a positive result. sd-bus returns 0 at the end of a container and a negative value
// on error, and both count as failure here.
template <class Raw>
bool readBasic(sd_bus_message* message, char type, Raw& out) {
    return sd_bus_message_read_basic(message, type, &out) > 0;
}

// The value inside one variant; a kind we do not read is skipped whole.
std::optional<PropertyValue> readVariant(sd_bus_message* message) {
    const char* contents = nullptr;
    // `contents` is the variant's inner signature. It decides how the value is read and is needed
    // to enter the variant.
    if (sd_bus_message_peek_type(message, nullptr, &contents) <= 0 || !contents) return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) <= 0)
        return std::nullopt;
    std::string_view signature(contents);
    PropertyValue value = OtherValue{};
    bool ok = true;
    // Only single-character signatures are dispatched by type. Containers such as "as" or "a{sv}"
    // get kind '\0' and land in the skip branch as OtherValue.
    const char kind = signature.size() == 1 ? signature[0] : '\0';
    switch (kind) {
    case SD_BUS_TYPE_BOOLEAN: { int raw = 0; ok = readBasic(message, kind, raw); value = raw != 0; break; }
    // Unsigned integers of any width widen to uint64 and signed ones to int64, so PropertyValue
    // needs only one alternative for each.
    case SD_BUS_TYPE_BYTE: { std::uint8_t raw = 0; ok = readBasic(message, kind, raw); value = std::uint64_t{raw}; break; }
    case SD_BUS_TYPE_UINT16: { std::uint16_t raw = 0; ok = readBasic(message, kind, raw); value = std::uint64_t{raw}; break; }
    case SD_BUS_TYPE_UINT32: { std::uint32_t raw = 0; ok = readBasic(message, kind, raw); value = std::uint64_t{raw}; break; }
    case SD_BUS_TYPE_UINT64: { std::uint64_t raw = 0; ok = readBasic(message, kind, raw); value = raw; break; }
    case SD_BUS_TYPE_INT16: { std::int16_t raw = 0; ok = readBasic(message, kind, raw); value = std::int64_t{raw}; break; }
    case SD_BUS_TYPE_INT32: { std::int32_t raw = 0; ok = readBasic(message, kind, raw); value = std::int64_t{raw}; break; }
    case SD_BUS_TYPE_INT64: { std::int64_t raw = 0; ok = readBasic(message, kind, raw); value = raw; break; }
    case SD_BUS_TYPE_DOUBLE: { double raw = 0; ok = readBasic(message, kind, raw); value = raw; break; }
    // Strings, object paths and signatures all become a plain std::string, so the kind is lost on
    // a round trip through `appendValue`.
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
        const char* raw = nullptr;
        ok = readBasic(message, kind, raw) && raw;
        if (ok) value = std::string(raw);
        break;
    }
    default: ok = sd_bus_message_skip(message, contents) >= 0; break;
    }
    // The variant must be exited even after a skip, or the caller's next dictionary entry would be
    // read from inside it.
    if (!ok || sd_bus_message_exit_container(message) < 0) return std::nullopt;
    return value;
}

// The signal's first argument when it is an a{sv}; a malformed one counts as none.
std::optional<UserInfo> readUserInfo(sd_bus_message* message) {
    char type = 0;
    const char* contents = nullptr;
    // A signal with no arguments fails this peek and yields no user info, which is not an error.
    if (sd_bus_message_peek_type(message, &type, &contents) <= 0) return std::nullopt;
    if (type != SD_BUS_TYPE_ARRAY || !contents || std::string_view(contents) != "{sv}")
        return std::nullopt;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return std::nullopt;
    UserInfo info;
    for (;;) {
        int entered = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
        // A return of 0 marks the end of the array. Any error discards the whole dictionary, not
        // just the bad entry.
        if (entered < 0) return std::nullopt;
        if (entered == 0) break;
        const char* key = nullptr;
        if (!readBasic(message, SD_BUS_TYPE_STRING, key) || !key) return std::nullopt;
        auto value = readVariant(message);
        if (!value) return std::nullopt;
        info.emplace(key, std::move(*value));  // a repeated key keeps its first value
        if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
    }
    if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
    return info;
}

// Writes one value as a variant and returns the first negative sd-bus result, or a non-negative
// one on success. `appendIn` wraps a basic value in a variant container.
int appendValue(sd_bus_message* message, const PropertyValue& value) {
    auto appendIn = [message](const char* signature, char type, const void* raw) {
        int r = sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, signature);
        if (r >= 0) r = sd_bus_message_append_basic(message, type, raw);
        if (r >= 0) r = sd_bus_message_close_container(message);
        return r;
    };
    return std::visit(
        [&](const auto& v) -> int {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                // sd-bus reads and writes booleans as int, so the bool is widened before its
                // address is passed.
                int raw = v;
                return appendIn("b", SD_BUS_TYPE_BOOLEAN, &raw);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return appendIn("x", SD_BUS_TYPE_INT64, &v);
            } else if constexpr (std::is_same_v<V, std::uint64_t>) {
                return appendIn("t", SD_BUS_TYPE_UINT64, &v);
            } else if constexpr (std::is_same_v<V, double>) {
                return appendIn("d", SD_BUS_TYPE_DOUBLE, &v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                // For strings sd-bus takes the char pointer itself rather than a pointer to it,
                // hence c_str() and not &v.
                return appendIn("s", SD_BUS_TYPE_STRING, v.c_str());
            } else {  // some other kind: an empty array of strings stands for it
                int r = sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, "as");
                if (r >= 0) r = sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "s");
                if (r >= 0) r = sd_bus_message_close_container(message);
                if (r >= 0) r = sd_bus_message_close_container(message);
                return r;
            }
        },
        value);
}

// Writes an a{sv} dictionary. After the first failure `r` stays negative, so the remaining appends
// are skipped and that error is returned. An empty map yields an empty array.
int appendUserInfo(sd_bus_message* message, const UserInfo& info) {
    int r = sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
    for (const auto& [key, value] : info) {
        if (r >= 0) r = sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (r >= 0) r = sd_bus_message_append_basic(message, SD_BUS_TYPE_STRING, key.c_str());
        if (r >= 0) r = appendValue(message, value);
        if (r >= 0) r = sd_bus_message_close_container(message);
    }
    if (r >= 0) r = sd_bus_message_close_container(message);
    return r;
}

// sd_bus_get_timeout reports absolute CLOCK_MONOTONIC microseconds; this reads the same clock so
// `arm` can turn that deadline into a relative wait.
std::uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000u + std::uint64_t(now.tv_nsec) / 1000u;
}

// Expires once a wait's `bound` has passed; a bound beyond a year counts as a
// year, clear of the clock's overflow.
asio::steady_timer boundTimer(const Executor& executor, std::chrono::steady_clock::duration bound) {
    // Example: a bound of ten years waits one year.
    return asio::steady_timer(
        executor, std::min<std::chrono::steady_clock::duration>(bound, std::chrono::hours(24 * 365)));
}

}  // namespace

// Lives on the main queue; every member is touched there only.
struct Subscription::Subscriber {
    // Set only for a subscriber that joined a channel. `Subscription::leave` and `next` test it to
    // tell a dead subscription from a live one.
    std::shared_ptr<BusConnection> connection;  // null for one that never started
    std::string name;
    // Notifications that arrived while no `next` was waiting; `nextHere` drains them first, in
    // arrival order.
    std::deque<NotificationPtr> pending;
    std::optional<Resume<NotificationPtr>> waiter;
    // Incremented for each wait, so a timer from an earlier wait cannot cancel a later one.
    std::uint64_t waitNumber = 0;
    // Once set, deliveries are dropped and `nextHere` returns nullptr as soon as `pending` is
    // empty.
    bool ended = false;

    void deliver(NotificationPtr notification) {
        if (ended) return;
        // A waiting `next` takes the notification directly; otherwise it is queued.
        if (auto w = takeWaiter()) (*w)(std::move(notification));
        else pending.push_back(std::move(notification));
    }
    void end() {
        ended = true;
        // Wakes a waiting `next` with nullptr, which callers see as the end.
        if (auto w = takeWaiter()) (*w)(nullptr);
    }
    std::optional<Resume<NotificationPtr>> takeWaiter() {
        // Moving out and resetting leaves `waiter` empty, so each wait is resumed once and the
        // timer handler in `nextHere` sees it gone.
        auto w = std::move(waiter);
        waiter.reset();
        return w;
    }
};

// Owns the sd-bus connection and every match on it. Reactor and timer handlers hold a shared_ptr
// to it, so it outlives each wait it started.
class BusConnection : public std::enable_shared_from_this<BusConnection> {
public:
    using Subscriber = Subscription::Subscriber;

    explicit BusConnection(asio::io_context& mainQueue) : executor(mainQueue.get_executor()) {}
    // Without a flush: messages still queued are dropped.
    ~BusConnection() { close(false); }

    // The main queue's executor. Every `*Here` task and every reactor handler runs on it, and the
    // members below are touched only there.
    const Executor executor;

    bool connected() const { return bus_ != nullptr; }

    void open(const std::optional<std::string>& address) {
        sd_bus* bus = nullptr;
        int r;
        // With an address, the bus is built step by step as a client of that address; without one,
        // the user's session bus is opened.
        if (address) {
            r = sd_bus_new(&bus);
            if (r >= 0) r = sd_bus_set_address(bus, address->c_str());
            if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
            if (r >= 0) r = sd_bus_start(bus);
        } else {
            r = sd_bus_open_user(&bus);
        }
        // On failure `bus_` stays null, so `connected()` is false and every later operation
        // returns without effect.
        if (r < 0) {
            sd_bus_close_unref(bus);
            return;
        }
        bus_ = bus;
        // Wraps the sd-bus socket so the main queue's reactor can report readiness. `arm` then
        // registers what sd-bus currently needs.
        descriptor_.emplace(executor, sd_bus_get_fd(bus_));
        timer_.emplace(executor);
        arm();
    }

    // Ends every subscription and drops the connection; the descriptor
    // belongs to sd-bus and is released, never closed, here.
    void close(bool flush) {
        if (!bus_) return;
        // `flush` writes queued outgoing messages before the connection is dropped; the destructor
        // of DistributedNotificationCenter asks for it.
        if (flush) sd_bus_flush(bus_);
        // Moved out first so that `channels_` is already empty while the channels end their
        // subscribers.
        auto channels = std::move(channels_);
        channels_.clear();
        // Each channel ends its subscribers, so waiting `next` calls get nullptr, and resolves its
        // install waiters with false.
        for (auto& [name, channel] : channels) channel->fail();
        channels.clear();
        // Destroying each Observation removes its match and resumes a pending `observe` with
        // false.
        observations_.clear();
        if (descriptor_) {
            std::error_code ignored;
            descriptor_->cancel(ignored);
            // Cancel aborts pending reactor waits. Release hands the descriptor back without
            // closing it, since sd_bus_close_unref closes it.
            descriptor_->release();
            descriptor_.reset();
        }
        timer_.reset();
        // sd_bus_close_unref returns null, which leaves `bus_` null and `connected()` false.
        bus_ = sd_bus_close_unref(bus_);
    }

    // Waits until the bus has answered a match (`await` is handed what to
    // resume then), or the connection has ended, or `bound` has passed,
    // whichever comes first. Past the bound the match is kept and takes
    // effect whenever the bus confirms it.
    template <class Await>
    static Task<void> confirmedOrBound(const Executor& executor, std::chrono::steady_clock::duration bound,
                                       Await& await) {
        // The bound timer and `await` share one Resume, and only its first call counts. The timer
        // lives in this frame and is cancelled when the frame ends, so its handler sees an error
        // and does nothing.
        auto timer = boundTimer(executor, bound);
        co_await suspendUntil<bool>([&](Resume<bool> resume) {
            await(resume);
            timer.async_wait([resume](std::error_code error) {
                if (!error) resume(false);
            });
        });
    }

    static Task<void> observeHere(std::shared_ptr<BusConnection> self, std::string name,
                                  DistributedNotificationCenter::Observer observer,
                                  std::chrono::steady_clock::duration bound) {
        auto signal = splitName(name);
        // An unconnected bus or a malformed name returns at once; nothing will be observed.
        if (!self->bus_ || !signal) co_return;
        auto observation = std::make_unique<Observation>();
        observation->name = name;
        observation->observer = std::move(observer);
        // The match is added asynchronously. `onInstalled` fires when the bus answers, and
        // `onSignal` fires for every later matching signal.
        if (sd_bus_match_signal_async(self->bus_, &observation->slot, nullptr, nullptr,
                                      signal->interface.c_str(), signal->member.c_str(),
                                      &Observation::onSignal, &Observation::onInstalled,
                                      observation.get()) < 0)
            co_return;
        auto& installed = observation->installed;
        // The Observation stays in `observations_` until `close`, so an observer, once installed,
        // is never removed.
        self->observations_.push_back(std::move(observation));
        // Lets the AddMatch call that sd-bus has queued be written to the socket.
        self->arm();
        // Resumed with false when the connection closes first.
        auto await = [&installed](Resume<bool> resume) { installed = std::move(resume); };
        co_await confirmedOrBound(self->executor, bound, await);
    }

    static Task<Subscription> subscribeHere(std::shared_ptr<BusConnection> self, std::string name,
                                            std::chrono::steady_clock::duration bound) {
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->name = name;
        auto channel = self->channelFor(name);
        // An invalid name or a dead bus yields a Subscription that has already ended; its `next`
        // returns nullptr at once.
        if (!channel) {
            subscriber->ended = true;
            co_return Subscription(std::move(subscriber));
        }
        subscriber->connection = self;
        // Joined before waiting, so a signal arriving right after the bus confirms the match is
        // not missed.
        channel->subscribers.push_back(subscriber);
        // A channel that is already installed returns at once, without waiting for the bus.
        if (!channel->installed) {
            // A failed install ends the subscriber before this resumes.
            auto await = [&channel](Resume<bool> resume) { channel->installWaiters.push_back(std::move(resume)); };
            co_await confirmedOrBound(self->executor, bound, await);
        }
        co_return Subscription(std::move(subscriber));
    }

    static Task<void> postHere(std::shared_ptr<BusConnection> self, std::string name,
                               std::optional<UserInfo> userInfo) {
        self->post(name, userInfo);
        co_return;
    }

    static Task<NotificationPtr> nextHere(std::shared_ptr<Subscriber> subscriber,
                                          std::chrono::steady_clock::duration bound) {
        if (!subscriber->pending.empty()) {
            auto notification = std::move(subscriber->pending.front());
            subscriber->pending.pop_front();
            co_return notification;
        }
        if (subscriber->ended) co_return nullptr;
        // Runs on the main queue, since `next` reaches this through runOn.
        auto timer = boundTimer(co_await asio::this_coro::executor, bound);
        const auto number = ++subscriber->waitNumber;
        co_return co_await suspendUntil<NotificationPtr>([&](Resume<NotificationPtr> resume) {
            subscriber->waiter = resume;
            timer.async_wait([subscriber, number, resume](std::error_code error) {
                // An error means the wait was settled and the timer cancelled. A changed number
                // means a newer wait; an empty `waiter` means `deliver` or `end` already took it.
                if (error || subscriber->waitNumber != number || !subscriber->waiter) return;
                subscriber->waiter.reset();
                resume(nullptr);
            });
        });
    }

    // Called on the main queue from `Subscription::leave`. A channel not yet installed stays until
    // `settleInstall`, which drops it then if nobody is left.
    void leave(const std::shared_ptr<Subscriber>& subscriber) {
        auto found = channels_.find(subscriber->name);
        if (found == channels_.end()) return;
        auto channel = found->second;
        std::erase(channel->subscribers, subscriber);
        if (channel->installed && channel->subscribers.empty()) {
            channels_.erase(found);  // drops the match at the bus
            // Lets the RemoveMatch call be written.
            arm();
        }
    }

private:
    struct Observation {
        std::string name;
        DistributedNotificationCenter::Observer observer;
        // Releasing this slot removes the match at the bus.
        sd_bus_slot* slot = nullptr;
        std::optional<Resume<bool>> installed;
        // A wait still pending here means the connection closed before the bus answered, so
        // `observe` resumes with false.
        ~Observation() {
            sd_bus_slot_unref(slot);
            if (installed) (*installed)(false);
        }

        // A failed match only means that nothing will be observed. (Without an
        // install callback sd-bus would close the whole connection instead.)
        static int onInstalled(sd_bus_message* message, void* userdata, sd_bus_error*) {
            auto* self = static_cast<Observation*>(userdata);
            // Reset afterwards so that the destructor does not resume the same wait again.
            if (self->installed) (*self->installed)(!sd_bus_message_is_method_error(message, nullptr));
            self->installed.reset();
            return 0;
        }

        static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
            auto* self = static_cast<Observation*>(userdata);
            // Each observer gets its own Notification, unlike Channel, which shares one among its
            // subscribers.
            self->observer(Notification{self->name, readUserInfo(message)});
            return 0;
        }
    };

    // The one bus match of a name, shared by all of its subscribers.
    struct Channel : std::enable_shared_from_this<Channel> {
        // A plain back pointer. A channel is reached only through its connection's `channels_` or
        // a handler that also holds the connection.
        BusConnection* connection = nullptr;
        std::string name;
        sd_bus_slot* slot = nullptr;
        // Set by `settleInstall` once the bus has accepted the match. From then on an empty
        // channel is dropped as soon as its last subscriber leaves.
        bool installed = false;
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        // Subscribers still in `subscribeHere` waiting for the bus's answer; they are resumed with
        // true on success and false otherwise.
        std::vector<Resume<bool>> installWaiters;

        ~Channel() { sd_bus_slot_unref(slot); }

        void fail() {
            for (auto& subscriber : subscribers) subscriber->end();
            subscribers.clear();
            for (auto& waiter : installWaiters) waiter(false);
            installWaiters.clear();
        }

        // One Notification for all subscribers, so each can tell it is the same delivery.
        static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
            auto* self = static_cast<Channel*>(userdata);
            auto notification = std::make_shared<const Notification>(
                Notification{self->name, readUserInfo(message)});
            for (auto& subscriber : self->subscribers) subscriber->deliver(notification);
            return 0;
        }

        // Settled outside the bus callback: a failure drops the slot that calls us.
        static int onInstalled(sd_bus_message* message, void* userdata, sd_bus_error*) {
            // `userdata` is the channel's raw pointer, and shared_from_this works because every
            // Channel is made by make_shared in `channelFor`.
            auto channel = static_cast<Channel*>(userdata)->shared_from_this();
            bool ok = !sd_bus_message_is_method_error(message, nullptr);
            // The posted handler holds both the channel and the connection, so neither is
            // destroyed before `settleInstall` runs.
            auto connection = channel->connection->shared_from_this();
            asio::post(connection->executor, [connection, channel, ok] {
                connection->settleInstall(channel, ok);
            });
            return 0;
        }
    };

    std::shared_ptr<Channel> channelFor(const std::string& name) {
        // Reuses a name's channel even while its install is pending, so one name never has two
        // matches.
        if (auto found = channels_.find(name); found != channels_.end()) return found->second;
        auto signal = splitName(name);
        if (!bus_ || !signal) return nullptr;
        auto channel = std::make_shared<Channel>();
        channel->connection = this;
        channel->name = name;
        if (sd_bus_match_signal_async(bus_, &channel->slot, nullptr, nullptr,
                                      signal->interface.c_str(), signal->member.c_str(),
                                      &Channel::onSignal, &Channel::onInstalled, channel.get()) < 0)
            return nullptr;
        channels_.emplace(name, channel);
        // Lets the AddMatch call be sent.
        arm();
        return channel;
    }

    void settleInstall(const std::shared_ptr<Channel>& channel, bool ok) {
        auto found = channels_.find(channel->name);
        if (found == channels_.end() || found->second != channel) return;  // already closed
        // A refused match ends every subscriber and waiter of the channel. The next `subscribe` to
        // the name then tries a fresh match.
        if (!ok) {
            channels_.erase(found);
            channel->fail();
            arm();
            return;
        }
        channel->installed = true;
        for (auto& waiter : channel->installWaiters) waiter(true);
        channel->installWaiters.clear();
        // Everyone may have left during the install wait; the match is then dropped at once.
        if (channel->subscribers.empty()) {
            channels_.erase(found);
            arm();
        }
    }

    void post(const std::string& name, const std::optional<UserInfo>& userInfo) {
        auto signal = splitName(name);
        // Posting on a dead bus or under a malformed name does nothing and reports no error.
        if (!bus_ || !signal) return;
        sd_bus_message* message = nullptr;
        int r = sd_bus_message_new_signal(bus_, &message, signal->objectPath.c_str(),
                                          signal->interface.c_str(), signal->member.c_str());
        // Without user info the signal is sent with no arguments at all, which a receiver's
        // `readUserInfo` treats as none.
        if (r >= 0 && userInfo) r = appendUserInfo(message, *userInfo);
        if (r >= 0) sd_bus_send(bus_, message, nullptr);  // written now when the socket takes it
        // Freed here; sd_bus_send keeps its own reference while the message is still queued.
        sd_bus_message_unref(message);
        // Asks for writability if the socket could not take the whole message.
        arm();
    }

    // Runs sd-bus until it has nothing left to do, then waits for more.
    void pump() {
        while (bus_) {
            // A positive result means sd-bus did work and may have more; 0 means it is idle, and a
            // negative value is fatal to the connection.
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0) {
                close(false);
                return;
            }
            if (r == 0) break;
        }
        arm();
    }

    // Waits for what sd-bus says it needs next: readable, writable, or a deadline.
    void arm() {
        if (!bus_) return;
        // The poll flags for what sd-bus is waiting on; a failure here ends the connection like a
        // processing error.
        int events = sd_bus_get_events(bus_);
        if (events < 0) {
            close(false);
            return;
        }
        auto self = shared_from_this();
        // At most one reactor wait per direction: the flag stays set from the wait's start until
        // its handler runs.
        auto watch = [&self](bool& watched, asio::posix::stream_descriptor::wait_type readiness) {
            if (watched) return;
            watched = true;
            self->descriptor_->async_wait(readiness, [self, &watched](std::error_code error) {
                watched = false;  // a member of `self`, which the handler keeps alive
                if (!error) self->pump();
            });
        };
        if (events & POLLIN) watch(readWatched_, asio::posix::stream_descriptor::wait_read);
        if (events & POLLOUT) watch(writeWatched_, asio::posix::stream_descriptor::wait_write);
        // UINT64_MAX stands for no deadline, also when sd-bus cannot report one.
        std::uint64_t until = UINT64_MAX;
        if (sd_bus_get_timeout(bus_, &until) < 0) until = UINT64_MAX;
        // The timer is rearmed only when the deadline changes, so repeated `arm` calls do not
        // restart it.
        if (until == timerDeadline_) return;
        timerDeadline_ = until;
        if (until == UINT64_MAX) {
            timer_->cancel();
            return;
        }
        auto now = monotonicMicroseconds();
        // Converts the absolute deadline to a relative wait. Example: a deadline of 5,000,000 µs
        // at now 4,200,000 µs waits 800 ms; a deadline already passed waits 0.
        timer_->expires_after(std::chrono::microseconds(until > now ? until - now : 0));
        timer_->async_wait([self, until](std::error_code error) {
            // A handler whose deadline has since been replaced does nothing, even if it was not
            // cancelled in time.
            if (error || self->timerDeadline_ != until) return;
            self->timerDeadline_ = UINT64_MAX;
            self->pump();
        });
    }

    sd_bus* bus_ = nullptr;
    std::optional<asio::posix::stream_descriptor> descriptor_;
    std::optional<asio::steady_timer> timer_;
    bool readWatched_ = false;
    bool writeWatched_ = false;
    std::uint64_t timerDeadline_ = UINT64_MAX;
    std::map<std::string, std::shared_ptr<Channel>> channels_;
    std::vector<std::unique_ptr<Observation>> observations_;
};

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The subscription being overwritten leaves its channel before taking over the other's
        // subscriber.
        leave();
        subscriber_ = std::move(other.subscriber_);
    }
    return *this;
}

Subscription::~Subscription() { leave(); }

void Subscription::leave() noexcept {
    // Moving the pointer out makes a second call a no-op.
    auto subscriber = std::move(subscriber_);
    if (!subscriber || !subscriber->connection) return;
    auto connection = subscriber->connection;
    // Posted because a Subscription may be destroyed on any thread, while channels are touched
    // only on the main queue.
    asio::post(connection->executor, [connection, subscriber = std::move(subscriber)] {
        connection->leave(subscriber);
    });
}

Task<NotificationPtr> Subscription::next(std::chrono::steady_clock::duration bound) {
    // The copy keeps the subscriber alive across the suspension even if this Subscription is moved
    // from or destroyed meanwhile.
    auto subscriber = subscriber_;
    if (!subscriber || !subscriber->connection) co_return nullptr;
    co_return co_await runOn(subscriber->connection->executor,
                             BusConnection::nextHere(subscriber, bound));
}

DistributedNotificationCenter::DistributedNotificationCenter(asio::io_context& mainQueue,
                                                             std::optional<std::string> busAddress)
    : connection_(std::make_shared<BusConnection>(mainQueue)) {
    // A failed open leaves the center unconnected. Its operations then complete without effect,
    // and `isConnected` reports false.
    connection_->open(busAddress);
}

// Flushes so that notifications just posted are written before the connection is dropped.
DistributedNotificationCenter::~DistributedNotificationCenter() { connection_->close(true); }

Task<void> DistributedNotificationCenter::observe(std::string name, Observer observer,
                                                  std::chrono::steady_clock::duration bound) {
    // Each public operation hops to the main queue, does its work there and resumes the caller on
    // the caller's own executor.
    co_await runOn(connection_->executor,
                   BusConnection::observeHere(connection_, std::move(name), std::move(observer), bound));
}

Task<Subscription> DistributedNotificationCenter::subscribe(std::string name,
                                                            std::chrono::steady_clock::duration bound) {
    co_return co_await runOn(connection_->executor,
                             BusConnection::subscribeHere(connection_, std::move(name), bound));
}

Task<void> DistributedNotificationCenter::post(std::string name, std::optional<UserInfo> userInfo) {
    co_await runOn(connection_->executor,
                   BusConnection::postHere(connection_, std::move(name), std::move(userInfo)));
}

bool DistributedNotificationCenter::isConnected() const { return connection_->connected(); }

}  // namespace orvik::platform
