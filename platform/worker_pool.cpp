// The shared pool of worker threads that serve requests.
#include "platform/worker_pool.hpp"

namespace orvik::platform {

WorkerPool::WorkerPool(unsigned threads) : context_(int(threads)), work_(context_.get_executor()) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { context_.run(); });
}

WorkerPool::~WorkerPool() {
    work_.reset();
    context_.stop();
    for (auto& thread : threads_) thread.join();
}

}  // namespace orvik::platform
