// The MCP server: routes each incoming message to its handler and writes the
// replies.
#pragma once

#include "platform/async.hpp"
#include "platform/initialize_params.hpp"
#include "platform/jsonrpc_message.hpp"
#include "platform/mcp_types.hpp"
#include "platform/request_handler.hpp"
#include "platform/stdio_transport.hpp"

#include <asio/strand.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvik::mcp {

struct ServerIdentity {
    std::string name;
    std::string version;
};

// Thread contract: handlers are registered on the server's own executor
// before `start`, and never afterwards. After the start the reading loop and
// "initialize" run on that executor, which guards the initialised mark; every
// other request runs in a task of its own on the worker pool, so handlers may
// suspend and finish in any order. Requests are served before or without
// "initialize".
class Server {
public:
    Server(ServerIdentity identity, Json capabilities, platform::Executor workers);

    platform::Executor executor() const { return state_; }

    void setHandler(std::string method, Handler handler);

    template <class Params, class Function>
    void setTypedHandler(std::string method, Function function) {
        setHandler(std::move(method), typedHandler<Params>(std::move(function)));
    }

    // Registers the server's own handlers, makes the transport's descriptors
    // non-blocking (throwing TransportError when that fails) and launches the
    // reading loop. The transport must outlive the server's work.
    void start(StdioTransport& transport);

private:
    struct Ticket {
        std::atomic<bool> cancelled{false};
    };

    platform::Task<void> readLoop();
    void dispatch(Message message);
    void startRequest(Request request);
    platform::Executor executorFor(const Request& request) const;
    platform::Task<void> serveRequest(Request request, std::shared_ptr<Ticket> ticket);
    platform::Task<Json> respond(Request request) const;
    platform::Task<void> runBatch(Batch batch);
    void handleNotification(Notification notification);
    platform::Task<Json> initialize(InitializeParams params);

    ServerIdentity identity_;
    Json capabilities_;
    platform::Executor workers_;
    asio::strand<platform::Executor> state_;
    StdioTransport* transport_ = nullptr;
    std::unordered_map<std::string, Handler> handlers_;

    std::mutex inProgressMutex_;  // taken briefly by the reader and each request
    std::map<RequestId, std::shared_ptr<Ticket>> inProgress_;
    std::optional<InitializeParams> client_;  // guarded by `state_`
};

}  // namespace orvik::mcp
