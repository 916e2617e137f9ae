// The exchange that asks the font-manager application for every family it
// knows: post a request, await the response, read the hand-off file.
//
// Calls may run at once from any executor. One response wakes every call
// whose subscription was in force when it arrived, and all of them get the
// list that response delivered: the file is read, decoded and removed once
// for them. The exchange must outlive its calls.
#pragma once

#include "platform/async.hpp"
#include "platform/distributed_notifications.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orvik::bridge {

using FamilyList = std::vector<std::string>;

class AllKnownExchange {
public:
    // How long a call waits for the application before it gives up, so that
    // the assistant gets our failure sentence rather than its host's time-out.
    static constexpr std::chrono::seconds responseBound{30};

    explicit AllKnownExchange(platform::DistributedNotificationCenter& center,
                              std::chrono::steady_clock::duration bound = responseBound);
    ~AllKnownExchange();

    // The families as the hand-off file lists them, unsorted; empty on every
    // failure. Resumes on the caller's executor.
    platform::Task<FamilyList> fetchAllKnownFontFamilies();

private:
    class Deliveries;
    platform::DistributedNotificationCenter& center_;
    std::chrono::steady_clock::duration bound_;
    std::shared_ptr<Deliveries> deliveries_;
};

}  // namespace orvik::bridge
