// Slips a test's own action in between the steps of the code under test that
// change a folder's entries.
//
// The test binary interposes unlinkat, renameat and renameat2: while a
// BeforeFolderChange lives, the n-th such call that the process makes (counted
// from its construction, from 1) first runs the action given for n, then goes
// on as asked. Calls made by an action itself are neither counted nor held.
// One at a time, on one thread.
#pragma once

#include <functional>
#include <map>

namespace orvik::test {

class BeforeFolderChange {
public:
    explicit BeforeFolderChange(std::map<int, std::function<void()>> actions);
    ~BeforeFolderChange();
    BeforeFolderChange(const BeforeFolderChange&) = delete;
    BeforeFolderChange& operator=(const BeforeFolderChange&) = delete;

    // Called by the interposed functions.
    static void reached();

private:
    std::map<int, std::function<void()>> actions_;
    int calls_ = 0;
};

}  // namespace orvik::test
