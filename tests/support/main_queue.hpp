// A main queue and a worker pool for in-process tests: the test's thread
// serves the main queue, as the server's main thread does, while tasks run
// on the workers.
#pragma once

#include "platform/async.hpp"

#include <asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvik::test {

class MainQueue {
public:
    explicit MainQueue(unsigned workers = 4) : pool_(workers) {}
    ~MainQueue() { pool_.join(); }

    asio::io_context& context() { return context_; }
    platform::Executor workers() { return pool_.get_executor(); }

    // Runs `task` on a worker and serves the main queue until it ends.
    template <class T>
    T run(platform::Task<T> task, std::chrono::seconds guard = std::chrono::seconds(60)) {
        using Slot = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
        Slot result{};
        bool finished = false;
        std::exception_ptr failure;
        auto body = [&]() -> platform::Task<void> {
            if constexpr (std::is_void_v<T>) co_await std::move(task);
            else result = co_await std::move(task);
        };
        asio::co_spawn(pool_, body(), [&](std::exception_ptr error) {
            asio::post(context_, [&, error] {
                failure = error;
                finished = true;
            });
        });
        serveUntil([&] { return finished; }, guard);
        if (!finished) throw std::runtime_error("the task hangs");
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>) return std::move(*result);
    }

    // Serves the main queue until `done` holds; false when the guard ran out first.
    bool serveUntil(const std::function<bool()>& done,
                    std::chrono::seconds guard = std::chrono::seconds(60)) {
        auto work = asio::make_work_guard(context_);
        context_.restart();
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!done()) {
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                ADD_FAILURE() << "the main queue waited " << guard.count() << " s in vain";
                return false;
            }
            context_.run_one_for(left);
        }
        return true;
    }

    // Serves the main queue for `span`, to show that something does not happen meanwhile.
    void serveFor(std::chrono::milliseconds span) {
        auto work = asio::make_work_guard(context_);
        context_.restart();
        context_.run_for(span);
    }

private:
    asio::io_context context_;
    asio::thread_pool pool_;
};

}  // namespace orvik::test
