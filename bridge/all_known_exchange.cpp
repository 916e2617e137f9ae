// The all-known exchange with the font-manager application.
#include "bridge/all_known_exchange.hpp"

#include "bridge/family_list_json.hpp"
#include "bridge/hand_off_folder.hpp"
#include "bridge/notification_names.hpp"
#include "platform/nfc.hpp"

#include <mutex>
#include <optional>
#include <utility>

namespace orvik::bridge {

namespace {

using SharedList = std::shared_ptr<const FamilyList>;

// Reads the file the application left; removes it only once it decoded.
FamilyList takeHandOffList() {
    auto folder = HandOffFolder::open();
    if (!folder) return {};
    auto contents = folder->readFile();
    if (!contents) return {};
    auto families = decodeFamilyList(contents->bytes);
    if (!families) return {};
    // A list that cannot be sorted here is a failure; the file is kept for a
    // call that can.
    if (!platform::canNormalise(*families)) return {};
    folder->removeFile(contents->identity);
    return std::move(*families);
}

// The list one response delivered: taken by the first call that gets there,
// handed to the others without holding their threads. Null when it could not
// be taken.
class Delivery {
public:
    platform::Task<SharedList> list() {
        {
            std::unique_lock lock(mutex_);
            if (delivered_) co_return list_;
            if (taken_) {
                lock.unlock();
                co_return co_await platform::suspendUntil<SharedList>(
                    [this](platform::Resume<SharedList> resume) {
                        std::unique_lock guard(mutex_);
                        if (!delivered_) {
                            waiters_.push_back(std::move(resume));
                            return;
                        }
                        // Resumed, the call can end and this delivery go with
                        // it: nothing of it is touched after.
                        auto list = list_;
                        guard.unlock();
                        resume(std::move(list));
                    });
            }
            taken_ = true;
        }
        SharedList list;
        try {
            list = std::make_shared<const FamilyList>(takeHandOffList());
        } catch (...) {
            // Out of memory, say: the calls waiting here still get their answer.
        }
        std::vector<platform::Resume<SharedList>> waiters;
        {
            std::lock_guard guard(mutex_);
            delivered_ = true;
            list_ = list;
            waiters.swap(waiters_);
        }
        for (auto& resume : waiters) resume(list);
        co_return list;
    }

private:
    std::mutex mutex_;
    bool taken_ = false;
    bool delivered_ = false;
    SharedList list_;
    std::vector<platform::Resume<SharedList>> waiters_;
};

}  // namespace

// One Delivery per response notification, for as long as a call holds that notification.
class AllKnownExchange::Deliveries {
public:
    std::shared_ptr<Delivery> of(const platform::NotificationPtr& response) {
        std::lock_guard guard(mutex_);
        std::erase_if(entries_, [](const Entry& entry) { return entry.response.expired(); });
        for (const auto& entry : entries_)
            if (!entry.response.owner_before(response) && !response.owner_before(entry.response))
                return entry.delivery;
        entries_.push_back({response, std::make_shared<Delivery>()});
        return entries_.back().delivery;
    }

private:
    struct Entry {
        std::weak_ptr<const platform::Notification> response;
        std::shared_ptr<Delivery> delivery;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

AllKnownExchange::AllKnownExchange(platform::DistributedNotificationCenter& center,
                                   std::chrono::steady_clock::duration bound)
    : center_(center), bound_(bound), deliveries_(std::make_shared<Deliveries>()) {}

AllKnownExchange::~AllKnownExchange() = default;

platform::Task<FamilyList> AllKnownExchange::fetchAllKnownFontFamilies() {
    createHandOffFolder();
    // In force at the bus before the request goes out, so the answer cannot slip past.
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    auto subscription = co_await center_.subscribe(std::string(responseNotificationName), bound_);
    co_await center_.post(std::string(requestNotificationName));
    auto response = co_await subscription.next(deadline - std::chrono::steady_clock::now());
    if (!response) co_return FamilyList{};
    auto delivery = deliveries_->of(response);
    auto list = co_await delivery->list();
    co_return list ? *list : FamilyList{};
}

}  // namespace orvik::bridge
