// An owned file descriptor, closed when its holder goes, on every path.
#pragma once

#include <unistd.h>

#include <utility>

namespace orvik::platform {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    // Taking the argument by value lets one operator serve every move: the parameter is
    // move-constructed, the swap hands it the descriptor held before, and it closes that
    // descriptor on return.
    FileDescriptor& operator=(FileDescriptor other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    // -1 marks a holder with nothing to close; the destructor and operator bool treat any negative
    // value the same way.
    int descriptor_ = -1;
};

}  // namespace orvik::platform
