// Runs tasks to their end on a worker pool, for tests whose tasks wait on the
// outside world (a completion from another thread).
#pragma once

#include "platform/async.hpp"

#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace orvik::test {

// One worker thread for these tasks, never destroyed, like the server's own
// pool: a completion from another thread may still be inside its post to the
// pool when the task's result is already seen.
inline asio::thread_pool& testWorkerPool() {
    static auto* const pool = new asio::thread_pool(1);
    return *pool;
}

// Starts the task on the pool; the future holds its result. Completed on the
// pool's own thread: asio::use_future would go through Asio's process-wide
// system context, whose destruction at exit races the pool's last post to it.
template <class T>
std::future<T> startOnPool(platform::Task<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    asio::co_spawn(testWorkerPool(), std::move(task), [promise](std::exception_ptr error, T value) {
        if (error) promise->set_exception(error);
        else promise->set_value(std::move(value));
    });
    return result;
}

// The task's result; nothing, and a test failure, when it has not ended
// within `limit`, which only guards against hangs.
template <class T>
std::optional<T> runOnPool(platform::Task<T> task,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto result = startOnPool(std::move(task));
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the task did not end";
        return std::nullopt;
    }
    return result.get();
}

}  // namespace orvik::test
