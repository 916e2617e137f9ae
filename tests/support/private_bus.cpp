// The private session bus: dbus-daemon with the session configuration,
// telling its address on a pipe.
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orvik::test {

// The pipe is close-on-exec, so only the write end mapped through passFds reaches the daemon, as
// descriptor 3, and `--print-address=3` makes the daemon write its address there.
PrivateBus::PrivateBus() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    constexpr int addressFd = 3;
    ChildProcess::Options options;
    options.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(addressFd)};
    options.passFds = {{pipeFds[1], addressFd}};
    daemon_ = std::make_unique<ChildProcess>(std::move(options));
    ::close(pipeFds[1]);
    // The daemon prints its address, then a line feed, once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads may return the address in pieces, so this loop gathers them until the last byte is a
    // line feed. The parent's own write end is closed first, so a daemon that exits early gives a
    // read of 0 instead of a wait to the deadline.
    while (address_.empty() || address_.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pipeFds[0], POLLIN, 0};
        // Running out of time, a poll timeout and a poll error all end the loop and lead to the
        // throw below.
        if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0) break;
        char buffer[256];
        ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        address_.append(buffer, std::size_t(count));
    }
    ::close(pipeFds[0]);
    if (address_.empty() || address_.back() != '\n') throw std::runtime_error("dbus-daemon did not start");
    // This drops the trailing line feed, so address() holds only the bus address.
    address_.pop_back();
}

PrivateBus::~PrivateBus() { stop(); }

// Resetting daemon_ makes a second call, including the one from the destructor, do nothing.
void PrivateBus::stop() {
    if (!daemon_) return;
    daemon_->signal(SIGTERM);
    daemon_->waitExit(std::chrono::seconds(10));
    daemon_.reset();
}

}  // namespace orvik::test

namespace orvik::test {

// SIGSTOP cannot be caught, so the daemon handles nothing until SIGCONT.
void PrivateBus::pause() { daemon_->signal(SIGSTOP); }
void PrivateBus::resume() { daemon_->signal(SIGCONT); }

}  // namespace orvik::test
