// Runs a task to its end for a test, on a pool of its own.
#pragma once

#include "platform/async.hpp"

#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace orvik::test {

// The task's result; nothing, and a test failure, when it has not ended
// within `limit`, which only guards against hangs.
template <class T>
std::optional<T> runTask(platform::Task<T> task,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    asio::thread_pool pool(1);
    auto result = asio::co_spawn(pool, std::move(task), asio::use_future);
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the task did not end";
        return std::nullopt;
    }
    return result.get();
}

}  // namespace orvik::test
