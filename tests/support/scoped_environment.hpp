// Sets environment variables of the test process for one scope.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

using EnvironmentPairs = std::vector<std::pair<std::string, std::string>>;

// Not thread-safe, as the environment itself is not: use it while the test
// runs no other thread that reads the environment.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const EnvironmentPairs& variables);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

}  // namespace orvik::test
