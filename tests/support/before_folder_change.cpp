// The interposed unlinkat, renameat and renameat2 behind BeforeFolderChange:
// defined in the test binary, they come before the C library's for every
// call the process makes, and pass each call on to the kernel unchanged.
#include "support/before_folder_change.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvik::test {
namespace {

BeforeFolderChange* active = nullptr;

}  // namespace

BeforeFolderChange::BeforeFolderChange(std::map<int, std::function<void()>> actions)
    : actions_(std::move(actions)) {
    active = this;
}

BeforeFolderChange::~BeforeFolderChange() { active = nullptr; }

void BeforeFolderChange::reached() {
    BeforeFolderChange* self = active;
    if (!self) return;
    auto found = self->actions_.find(++self->calls_);
    if (found == self->actions_.end()) return;
    active = nullptr;  // what the action changes is not counted
    found->second();
    active = self;
}

}  // namespace orvik::test

extern "C" {

int unlinkat(int folder, const char* path, int flags) {
    orvik::test::BeforeFolderChange::reached();
    return int(::syscall(SYS_unlinkat, folder, path, flags));
}

int renameat(int oldFolder, const char* oldPath, int newFolder, const char* newPath) {
    orvik::test::BeforeFolderChange::reached();
    return int(::syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, 0));
}

int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned flags) {
    orvik::test::BeforeFolderChange::reached();
    return int(::syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, flags));
}

}  // extern "C"
