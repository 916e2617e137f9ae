// Starting the stand-in font manager and waiting until it listens.
#include "support/standin_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace orvik::test {

std::unique_ptr<ChildProcess> startStandIn(const std::string& busAddress,
                                           const std::filesystem::path& runtimeFolder,
                                           std::vector<std::string> options) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    constexpr int readyFd = 3;
    std::vector<std::string> argv{ORVIK_STANDIN_PATH, "serve"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--ready-file");
    argv.push_back("/dev/fd/" + std::to_string(readyFd));
    auto child = std::make_unique<ChildProcess>(ChildProcess::Options{
        .argv = std::move(argv),
        .env = {{"DBUS_SESSION_BUS_ADDRESS", busAddress}, {"XDG_RUNTIME_DIR", runtimeFolder.string()}},
        .passFds = {{pipeFds[1], readyFd}},
        .keepOutput = true,
    });
    ::close(pipeFds[1]);
    pollfd entry{pipeFds[0], POLLIN, 0};
    char byte = 0;
    bool ready = ::poll(&entry, 1, 30'000) == 1 && ::read(pipeFds[0], &byte, 1) == 1;
    ::close(pipeFds[0]);
    if (!ready) throw std::runtime_error("the stand-in did not get ready");
    return child;
}

// The program path is put in front as argv[0]. Only the bus address is added to the test's
// environment.
int runStandIn(const std::string& busAddress, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ORVIK_STANDIN_PATH);
    return runProgram(std::move(arguments), {{"DBUS_SESSION_BUS_ADDRESS", busAddress}});
}

}  // namespace orvik::test
