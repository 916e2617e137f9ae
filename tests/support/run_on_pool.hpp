// Runs tasks to their end on a worker pool, for tests whose tasks wait on the
// outside world (a completion from another thread).
#pragma once

#include "platform/async.hpp"

#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace orvik::test {

// One worker thread for these tasks, never destroyed, like the server's own
// pool: a completion from another thread may still be inside its post to the
// pool when the task's result is already seen.
inline asio::thread_pool& testWorkerPool() {
    static auto* const pool = new asio::thread_pool(1);
    return *pool;
}

// The task's result; nothing, and a test failure, when it has not ended
// within `limit`, which only guards against hangs.
template <class T>
std::optional<T> runOnPool(platform::Task<T> task,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto result = asio::co_spawn(testWorkerPool(), std::move(task), asio::use_future);
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the task did not end";
        return std::nullopt;
    }
    return result.get();
}

}  // namespace orvik::test
