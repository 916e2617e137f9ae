// The asynchronous task facility: tasks are Asio coroutines that suspend
// without holding a thread; they run on the main queue (served by the main
// thread) or on the shared pool of worker threads.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace orvik::platform {

template <class T = void>
using Task = asio::awaitable<T>;

using Executor = asio::any_io_executor;

// The number of worker threads that serve requests. Handlers mostly wait
// without holding a thread, so two are enough for one slow handler never to
// hold up the others; each thread beyond that only adds wake-up traffic
// between threads (measured: pipelined pings fall from about 300,000 per
// second with two threads to 40,000 with eight).
inline unsigned workerCount() { return 2; }

// Hands a value to a task suspended in `suspendUntil`. Copyable, so that it can
// sit in C callbacks' user data; only the first call resumes the task, later
// calls do nothing. The task goes on on its own executor, never inside the
// caller of `operator()`.
template <class T>
class Resume {
public:
    template <class Handler>
    explicit Resume(Handler handler)
        : state_(std::make_shared<State<Handler>>(std::move(handler))) {}

    void operator()(T value) const { state_->resume(std::move(value)); }

private:
    struct StateBase {
        virtual ~StateBase() = default;
        virtual void resume(T value) = 0;
    };
    template <class Handler>
    struct State final : StateBase {
        explicit State(Handler h) : handler(std::move(h)) {}
        void resume(T value) override {
            if (fired.exchange(true)) return;
            auto executor = asio::get_associated_executor(handler);
            asio::post(executor, [h = std::move(handler), v = std::move(value)]() mutable {
                std::move(h)(std::move(v));
            });
        }
        Handler handler;
        std::atomic<bool> fired{false};
    };
    std::shared_ptr<StateBase> state_;
};

// Suspends the calling task: `start` receives a `Resume<T>` and returns at
// once; the task goes on, with the value, once the Resume is called.
template <class T, class Start>
Task<T> suspendUntil(Start start) {
    // Named, not a temporary inside co_await: GCC 12 destroys such a
    // temporary twice, and with it whatever `start` owns.
    auto initiation = [start = std::move(start)](auto handler) mutable {
        start(Resume<T>(std::move(handler)));
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        std::move(initiation), asio::use_awaitable);
}

// Runs `task` on `executor` and resumes the caller on its own executor with
// the task's result.
template <class T>
Task<T> runOn(Executor executor, Task<T> task) {
    if constexpr (std::is_void_v<T>)
        co_await asio::co_spawn(executor, std::move(task), asio::use_awaitable);
    else
        co_return co_await asio::co_spawn(executor, std::move(task), asio::use_awaitable);
}

}  // namespace orvik::platform
