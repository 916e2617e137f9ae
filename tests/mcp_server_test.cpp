// The server library in-process, with handlers of our own, over real pipes:
// concurrency, order of replies, cancellation, slow output, data URLs.
#include "platform/mcp_server.hpp"
#include "platform/stdio_transport.hpp"
#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <latch>
#include <poll.h>
#include <unistd.h>

namespace orvik::mcp {
namespace {

using namespace std::chrono_literals;

// A server on two pipes; the test writes its input and reads its output.
class PipedServer {
public:
    // The in pipe carries test-to-server bytes and the out pipe carries server-to-test bytes.
    // O_CLOEXEC keeps the descriptors out of any child process.
    explicit PipedServer(unsigned workerThreads = 4) {
        workers_.emplace(workerThreads);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // The server reads in[0] and writes out[1]. The test writes in[1] and reads out[0].
        serverIn_ = in[0], clientOut_ = in[1], clientIn_ = out[0], serverOut_ = out[1];
        transport_.emplace(workers_->executor(), serverIn_, serverOut_);
        // Transport and server share the pool's executor. Nothing is read until start() ties the
        // server to the transport.
        server_.emplace(ServerIdentity{"test", "0"}, Json::object(), workers_->executor());
    }
    ~PipedServer() {
        // The workers stop first: nothing may run on a server being destroyed.
        workers_.reset();
        for (int fd : {serverIn_, serverOut_, clientIn_, clientOut_}) ::close(fd);
    }

    Server& server() { return *server_; }
    void start() { server_->start(*transport_); }

    void send(const std::string& text) { ASSERT_EQ(::write(clientOut_, text.data(), text.size()), ssize_t(text.size())); }

    // Returns a line already buffered before reading more. It waits up to 20 s for data, recording
    // a failure and returning "" on timeout. End of file or a read error also gives "". Bytes
    // after the line feed stay in buffer_ for the next call.
    std::string readLine() {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd pfd{clientIn_, POLLIN, 0};
            if (::poll(&pfd, 1, 20000) <= 0) {
                ADD_FAILURE() << "no reply in time";
                return {};
            }
            char chunk[65536];
            ssize_t n = ::read(clientIn_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, std::size_t(n));
        }
    }

private:
    std::optional<platform::WorkerPool> workers_;
    int serverIn_, clientOut_, clientIn_, serverOut_;
    std::string buffer_;
    std::optional<StdioTransport> transport_;
    std::optional<Server> server_;
};

// The id is pasted in raw, so a string id must arrive quoted, as in "\"v\"". Each request is one
// line ending in a line feed.
std::string request(const std::string& id, const std::string& method, const std::string& params = "null") {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":)" + params + "}\n";
}

// Both requests go out in one write. The slow handler only finishes after the fast reply has been
// read, so reading "fast" first shows that replies follow finishing order, not arrival order.
TEST(McpServer, RepliesInTheOrderHandlersFinish) {
    PipedServer piped;
    std::promise<void> release;
    auto released = release.get_future().share();
    piped.server().setHandler("slow", [&](Json) -> platform::Task<Json> {
        // Waits without holding a worker: the fast request is served meanwhile.
        asio::steady_timer timer(co_await asio::this_coro::executor);
        // Polls the shared future every 1 ms on a timer, suspending between checks instead of
        // blocking a thread.
        while (released.wait_for(0s) != std::future_status::ready) {
            timer.expires_after(1ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
        co_return "slow";
    });
    piped.server().setHandler("fast", [](Json) -> platform::Task<Json> { co_return "fast"; });
    piped.start();
    piped.send(request("1", "slow") + request("2", "fast"));
    EXPECT_EQ(piped.readLine(), R"({"id":2,"jsonrpc":"2.0","result":"fast"})");
    release.set_value();
    EXPECT_EQ(piped.readLine(), R"({"id":1,"jsonrpc":"2.0","result":"slow"})");
}

TEST(McpServer, ACancelledRequestThatHasNotBegunNeverRunsAndGetsNoReply) {
    // One worker: the reading loop reads all three lines before any handler
    // can begin, so the cancellation always comes first.
    PipedServer piped(1);
    std::atomic<int> victimRuns{0};
    // The counter is only read after the "after" reply, which is the sole line read.
    piped.server().setHandler("victim", [&](Json) -> platform::Task<Json> {
        ++victimRuns;
        co_return "ran";
    });
    piped.start();
    piped.send(request("\"v\"", "victim") +
               R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"v","reason":"no"}})" "\n" +
               request("\"after\"", "ping"));
    EXPECT_EQ(piped.readLine(), R"({"id":"after","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(victimRuns, 0);
}

TEST(McpServer, HandlerFailuresBecomeErrorReplies) {
    PipedServer piped;
    piped.server().setHandler("refuse", [](Json) -> platform::Task<Json> {
        // The co_return is never reached. It is there only because the lambda has to be a
        // coroutine for its throw to surface through the task.
        throw ProtocolError(ErrorKind::methodNotFound);
        co_return nullptr;
    });
    piped.server().setHandler("crash", [](Json) -> platform::Task<Json> {
        throw std::runtime_error("disk on fire");
        co_return nullptr;
    });
    piped.start();
    piped.send(request("1", "refuse"));
    // A ProtocolError gives its own code with no data, while any other exception becomes -32603
    // carrying what() in both data.detail and the message.
    EXPECT_EQ(piped.readLine(), R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})");
    piped.send(request("2", "crash"));
    EXPECT_EQ(piped.readLine(),
              R"({"error":{"code":-32603,"data":{"detail":"disk on fire"},"message":"Internal error: disk on fire"},"id":2,"jsonrpc":"2.0"})");
}

// Only string values are rewritten, inside arrays too. The media type defaults to text/plain when
// none is given. Keys, the uppercase "DATA:" prefix and a bad percent escape such as "%zz" are
// left as they are.
TEST(McpServer, HandlersSeeDataUrlsRewritten) {
    PipedServer piped;
    piped.server().setHandler("echo", [](Json params) -> platform::Task<Json> { co_return params; });
    piped.start();
    piped.send(request("1", "echo",
                       R"({"a":"data:,Hello","b":["data:text/plain;charset=utf-8,Hi"],"data:,key":"DATA:,Hello","c":"data:,%zz"})"));
    EXPECT_EQ(piped.readLine(),
              R"({"id":1,"jsonrpc":"2.0","result":{"a":"data:text/plain;base64,SGVsbG8=","b":["data:text/plain;charset=utf-8;base64,SGk="],"c":"data:,%zz","data:,key":"DATA:,Hello"}})");
}

TEST(McpServer, RepliesNeverInterleaveWhenOutputIsSlow) {
    PipedServer piped;
    // Each reply is far larger than the pipe, so every write blocks midway.
    const std::string big(300000, 'x');
    // Each reply begins with its own index, so it can be checked whole against its id.
    piped.server().setHandler("big", [&](Json params) -> platform::Task<Json> { co_return params.get<std::string>() + big; });
    piped.start();
    constexpr int count = 40;
    for (int i = 0; i < count; ++i) piped.send(request(std::to_string(i), "big", "\"" + std::to_string(i) + "\""));
    // Forty distinct ids, each parsed and compared in full, show that no reply's bytes were mixed
    // into another's. A mixed line would fail to parse or to compare.
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        Json reply = Json::parse(piped.readLine());
        int id = reply["id"].get<int>();
        EXPECT_EQ(reply["result"], std::to_string(id) + big);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), std::size_t(count));
}

}  // namespace
}  // namespace orvik::mcp
