// Emitting signals with gdbus.
#include "support/bus_signals.hpp"

#include "support/child_process.hpp"

#include <gtest/gtest.h>

namespace orvik::test {

// The bus is chosen by DBUS_SESSION_BUS_ADDRESS for gdbus only, and the arguments follow the
// signal name; a nonzero exit or a hang fails the test but does not throw.
void emitSignal(const std::string& busAddress, const std::string& name,
                const std::vector<std::string>& arguments, const std::string& objectPath) {
    std::vector<std::string> argv{"gdbus", "emit", "--session", "--object-path", objectPath, "--signal", name};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(runProgram(argv, {{"DBUS_SESSION_BUS_ADDRESS", busAddress}}), 0) << "gdbus emit " << name;
}

}  // namespace orvik::test
