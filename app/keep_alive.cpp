// The park: how the main task stays suspended for the life of the process.
#include "app/keep_alive.hpp"

#include <optional>

namespace orvik::app {

namespace {

// Created empty on first use; written once by the park and never read.
std::optional<platform::Resume<bool>>& keepAliveContinuation() {
    static std::optional<platform::Resume<bool>> slot;
    return slot;
}

}  // namespace

platform::Task<void> parkForever() {
    co_await platform::suspendUntil<bool>(
        [](platform::Resume<bool> resume) { keepAliveContinuation().emplace(std::move(resume)); });
}

}  // namespace orvik::app
