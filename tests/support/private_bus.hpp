// A session bus of a test's own: a dbus-daemon that lives as long as the object.
#pragma once

#include "support/child_process.hpp"

#include <memory>
#include <string>

namespace orvik::test {

class PrivateBus {
public:
    PrivateBus();   // fails the test (throws) when no daemon can be started
    ~PrivateBus();  // kills the daemon

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

    // Ends the daemon now, dropping every connection to it.
    void stop();

    // Freezes and thaws the daemon (SIGSTOP, SIGCONT): messages wait in its sockets.
    void pause();
    void resume();

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace orvik::test
