// Start-up: turns the fresh process into the server and parks the main task.
#pragma once

#include "app/standard_streams.hpp"
#include "platform/async.hpp"
#include "platform/worker_pool.hpp"

#include <asio/io_context.hpp>

namespace orvik::app {

// What the process entry hands to the main task: the main queue, served by
// the main thread for the life of the process, and the worker pool.
struct Runtime {
    asio::io_context& mainQueue;
    platform::WorkerPool& workers;
    StandardStreams streams;
};

// The start-up steps in their order. Fails only when the server cannot start;
// after a successful start it never ends.
platform::Task<void> main(Runtime runtime);

// Runs `main`; when it fails, reports the error on standard error and ends
// the process with a failure status.
platform::Task<void> runMain(Runtime runtime);

}  // namespace orvik::app
