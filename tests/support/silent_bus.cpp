// The silent bus: a listening Unix socket in a folder of its own.
#include "support/silent_bus.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvik::test {

// The socket lives in the object's own temporary folder, and the length check leaves room in
// sun_path for the terminating null byte.
SilentBus::SilentBus() {
    const std::string path = (folder_.path() / "bus").string();
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    if (path.size() >= sizeof name.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(name.sun_path, path.c_str(), path.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // errno is saved before close can change it, and a socket that was created is closed before
    // the throw.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0 ||
        ::listen(listener_, 16) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on " + path + ": " + reason);
    }
    // This is the D-Bus form of a Unix socket address.
    address_ = "unix:path=" + path;
}

SilentBus::~SilentBus() {
    for (int connection : connections_) ::close(connection);
    ::close(listener_);
}

// EINTR repeats the poll with the full timeout. Each accepted descriptor is kept and never read or
// written, so the client waits for a reply that never comes.
bool SilentBus::accept(std::chrono::milliseconds timeout) {
    pollfd entry{listener_, POLLIN, 0};
    int ready;
    do ready = ::poll(&entry, 1, int(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    connections_.push_back(connection);
    return true;
}

}  // namespace orvik::test
