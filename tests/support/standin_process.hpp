// The stand-in font manager run as a child process, on a private bus, with
// the hand-off folder under a given runtime directory.
#pragma once

#include "support/child_process.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {

// Starts `orvik-standin serve` with `options` and returns once it listens for requests.
std::unique_ptr<ChildProcess> startStandIn(const std::string& busAddress,
                                           const std::filesystem::path& runtimeFolder,
                                           std::vector<std::string> options = {});

// Runs another `orvik-standin` command (e.g. {"state", "false"}) to its end; its exit status.
int runStandIn(const std::string& busAddress, std::vector<std::string> arguments);

}  // namespace orvik::test
