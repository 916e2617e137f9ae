// The transport over a pair of descriptors: standard input and standard output.
#include "platform/stdio_transport.hpp"

#include <asio/redirect_error.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvik::mcp {

namespace {

// The reader waits for room in the output between chunks, so a chunk's worth
// of requests (some three hundred short ones) is what may run ahead of it:
// larger chunks read no faster and raise the peak memory.
constexpr std::size_t readChunk = 16 * 1024;

// Replies waiting for a slow reader beyond this stop the reading of further
// requests, so memory stays bounded whatever the client does.
constexpr std::size_t outputHighWater = 1024 * 1024;

void makeNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw TransportError(std::string("Transport error: ") + std::strerror(errno));
}

}  // namespace

StdioTransport::StdioTransport(platform::Executor executor, int inputFd, int outputFd)
    : executor_(std::move(executor)), inputFd_(inputFd), outputFd_(outputFd) {}

StdioTransport::~StdioTransport() {
    if (input_) input_->release();
    if (output_) output_->release();
}

void StdioTransport::start() {
    makeNonBlocking(inputFd_);
    makeNonBlocking(outputFd_);
    // Regular files and /dev/null cannot be polled; reads and writes on them
    // never block either, so the waits below are never needed for them.
    asio::error_code ignored;
    input_.emplace(executor_);
    input_->assign(inputFd_, ignored);
    output_.emplace(executor_);
    output_->assign(outputFd_, ignored);
}

platform::Task<bool> StdioTransport::read(std::string& buffer) {
    for (;;) {
        std::size_t kept = buffer.size();
        buffer.resize(kept + readChunk);
        ssize_t n = ::read(inputFd_, buffer.data() + kept, readChunk);
        buffer.resize(kept + std::size_t(std::max<ssize_t>(n, 0)));
        if (n > 0) co_return true;
        if (n == 0) co_return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) co_return false;
        asio::error_code error;
        co_await input_->async_wait(asio::posix::descriptor_base::wait_read,
                                    asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return false;
    }
}

void StdioTransport::send(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (broken_) return;
        pending_ += line;
        queued_ += line.size();
        if (writing_) return;
        writing_ = true;
    }
    // Written a moment later rather than right here, so that the replies of
    // requests finishing together leave in one write.
    asio::post(executor_, [this] { drain(); });
}

// Runs on one thread at a time: the owner of `writing_`.
void StdioTransport::drain() {
    for (;;) {
        if (written_ == outgoing_.size()) {
            std::lock_guard lock(mutex_);
            outgoing_.clear();
            written_ = 0;
            if (pending_.empty()) {
                writing_ = false;
                return;
            }
            outgoing_.swap(pending_);
        }
        ssize_t n = ::write(outputFd_, outgoing_.data() + written_, outgoing_.size() - written_);
        if (n >= 0) {
            written_ += std::size_t(n);
            std::lock_guard lock(mutex_);
            queued_ -= std::size_t(n);
            if (queued_ <= outputHighWater) wakeReader();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            output_->async_wait(asio::posix::descriptor_base::wait_write, [this](asio::error_code error) {
                if (!error) return drain();
                std::lock_guard lock(mutex_);
                breakOutput();
            });
            return;
        } else if (errno != EINTR) {
            std::lock_guard lock(mutex_);
            breakOutput();
            return;
        }
    }
}

// With `mutex_` held.
void StdioTransport::breakOutput() {
    broken_ = true;
    writing_ = false;
    pending_.clear();
    queued_ = 0;
    wakeReader();
}

// With `mutex_` held.
void StdioTransport::wakeReader() {
    if (!readerWaiting_) return;
    (*readerWaiting_)(true);
    readerWaiting_.reset();
}

platform::Task<void> StdioTransport::waitForRoom() {
    {
        std::lock_guard lock(mutex_);
        if (queued_ <= outputHighWater) co_return;
    }
    auto wait = [this](platform::Resume<bool> resume) {
        std::lock_guard lock(mutex_);
        if (queued_ <= outputHighWater) resume(true);  // drained meanwhile
        else readerWaiting_.emplace(std::move(resume));
    };
    co_await platform::suspendUntil<bool>(std::move(wait));
}

}  // namespace orvik::mcp
