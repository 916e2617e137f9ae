// Standard input and output as the process found them at its start.
#include "app/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace orvik::app {

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

StandardStreams claimStandardStreams() {
    bool inputOpen = isOpen(0), outputOpen = isOpen(1);
    // open() returns the lowest free number, so this fills the holes in order.
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd)) continue;
        int placeholder = ::open("/dev/null", O_RDWR);
        if (placeholder != fd && placeholder >= 0) {
            ::dup2(placeholder, fd);
            ::close(placeholder);
        }
    }
    return {inputOpen ? 0 : -1, outputOpen ? 1 : -1};
}

}  // namespace orvik::app
