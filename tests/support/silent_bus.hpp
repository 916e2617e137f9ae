// A session bus that never answers: a Unix socket that listens, takes
// connections when asked, and never writes a byte, as a hung bus daemon.
#pragma once

#include "support/temporary_folder.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace orvik::test {

class SilentBus {
public:
    SilentBus();   // listening once constructed; throws when it cannot
    ~SilentBus();  // closes every connection, then the socket
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

    // Takes the next connection and holds it open unread; false when none
    // comes within `timeout`. Connections not taken wait in the backlog.
    bool accept(std::chrono::milliseconds timeout);

private:
    TemporaryFolder folder_;
    std::string address_;
    int listener_ = -1;
    std::vector<int> connections_;
};

}  // namespace orvik::test
