// The process's entry point.
#include "app/standard_streams.hpp"
#include "app/startup.hpp"

#include <asio/executor_work_guard.hpp>

int main() {
    using namespace orvik;
    app::StandardStreams streams = app::claimStandardStreams();
    asio::io_context mainQueue(1);
    auto keepServing = asio::make_work_guard(mainQueue);
    platform::WorkerPool workers;
    asio::co_spawn(mainQueue, app::runMain({mainQueue, workers, streams}), asio::detached);
    // The main thread serves its queue for the life of the process.
    for (;;) mainQueue.run();
}
