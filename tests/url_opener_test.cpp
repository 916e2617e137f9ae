// Opening URLs through GIO with a real scheme handler in private XDG folders.
#include "platform/url_opener.hpp"

#include "support/orvik_scheme_handler.hpp"
#include "support/run_on_pool.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace orvik::platform {
namespace {

// Points one of our standard streams at a pipe for as long as it lives.
class CapturedStream {
public:
    explicit CapturedStream(int fd) : fd_(fd), saved_(dup(fd)) {
        std::fflush(nullptr);
        EXPECT_EQ(pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
        dup2(pipe_[1], fd_);
    }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        close(pipe_[1]);
        saved_ = -1;
    }
    ~CapturedStream() {
        restore();
        close(pipe_[0]);
    }
    // What was written so far, without waiting for more.
    std::string text() const {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    int fd_;
    int saved_;
    int pipe_[2] = {-1, -1};
};

TEST(OpenWithSchemeHandler, KeepsTheHandlersOutputOffOurStreams) {
    const auto& handler = test::OrvikSchemeHandler::forThisProcess();
    const std::string url = "orvik://activate-mcp?families=Quiet";

    CapturedStream out(STDOUT_FILENO), err(STDERR_FILENO);
    const auto outcome = test::runOnPool(openWithSchemeHandler(url));
    out.restore();
    err.restore();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, std::nullopt);
    // The handler writes on both streams before it records.
    ASSERT_TRUE(handler.waitForRecordedURL(url));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
}

TEST(OpenWithSchemeHandler, AnswersEachOfSeveralOpensAtOnce) {
    const auto& handler = test::OrvikSchemeHandler::forThisProcess();
    std::vector<std::string> urls;
    std::vector<std::future<OpenOutcome>> outcomes;
    for (int i = 0; i < 8; ++i) {
        urls.push_back("orvik://activate-mcp?families=Concurrent" + std::to_string(i));
        outcomes.push_back(test::startOnPool(openWithSchemeHandler(urls.back())));
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        ASSERT_EQ(outcomes[i].wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(outcomes[i].get().error, std::nullopt);
        EXPECT_TRUE(handler.waitForRecordedURL(urls[i]));
    }
}

}  // namespace
}  // namespace orvik::platform
