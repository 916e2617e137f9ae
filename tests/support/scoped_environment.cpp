// Sets environment variables of the test process for one scope.
#include "support/scoped_environment.hpp"

#include <cstdlib>

namespace orvik::test {

ScopedEnvironment::ScopedEnvironment(const EnvironmentPairs& variables) {
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name.c_str());
        previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // In reverse, so a name set twice ends as it began.
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

}  // namespace orvik::test
