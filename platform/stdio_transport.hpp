// The transport over a pair of descriptors: standard input and standard output.
#pragma once

#include "platform/async.hpp"

#include <asio/posix/stream_descriptor.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvik::mcp {

// The start's one failure: a descriptor that cannot be made non-blocking.
struct TransportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads raw bytes from one descriptor and writes whole lines to the other.
// Thread contract: `read` is called by one task at a time; `send` may be
// called from any thread at any time, and each line is written whole before
// any byte of another, however slowly the output drains. The descriptors are
// borrowed, never closed.
class StdioTransport {
public:
    StdioTransport(platform::Executor executor, int inputFd, int outputFd);
    ~StdioTransport();

    // Switches both descriptors to non-blocking mode. Throws TransportError
    // ("Transport error: " and the system's description) before anything is
    // read.
    void start();

    // The next bytes of input appended to `buffer`; false at the end of input
    // or on a failed read.
    platform::Task<bool> read(std::string& buffer);

    void send(std::string line);

    // Returns once the replies waiting to be written fit under a fixed
    // high-water mark; called by the reader between chunks of input.
    platform::Task<void> waitForRoom();

private:
    void drain();
    void breakOutput();
    void wakeReader();

    platform::Executor executor_;
    int inputFd_;
    int outputFd_;
    std::optional<asio::posix::stream_descriptor> input_;
    std::optional<asio::posix::stream_descriptor> output_;

    std::mutex mutex_;
    std::string pending_;  // whole lines not yet taken by the writer
    bool writing_ = false;  // one writer at a time owns `outgoing_`
    bool broken_ = false;   // output failed for good: drop everything
    std::size_t queued_ = 0;  // bytes sent but not yet written
    std::optional<platform::Resume<bool>> readerWaiting_;
    std::string outgoing_;
    std::size_t written_ = 0;
};

}  // namespace orvik::mcp
