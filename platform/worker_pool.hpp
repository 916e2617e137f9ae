// The shared pool of worker threads that serve requests.
#pragma once

#include "platform/async.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <thread>
#include <vector>

namespace orvik::platform {

// Owns its threads; they run until the pool is destroyed. Descriptors and
// timers may be bound to its executor.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads = workerCount());
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    Executor executor() { return context_.get_executor(); }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

}  // namespace orvik::platform
