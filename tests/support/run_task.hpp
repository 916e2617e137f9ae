// Runs a task to its end on the calling thread, for in-process tests of
// handlers whose services answer without waiting on the outside world.
#pragma once

#include "platform/async.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orvik::test {

// The task's result, or its exception rethrown. A task still suspended once
// nothing is left to run would never finish: that throws instead of hanging.
template <class T>
T runTask(platform::Task<T> task) {
    asio::io_context context;
    std::optional<T> result;
    std::exception_ptr failure;
    bool finished = false;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr error, T value) {
        finished = true;
        failure = error;
        if (!error) result.emplace(std::move(value));
    });
    context.run();
    if (!finished) throw std::logic_error("the task is still waiting with nothing left to wake it");
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace orvik::test
