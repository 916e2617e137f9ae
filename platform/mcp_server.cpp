// The MCP server: routes each incoming message to its handler and writes the
// replies.
#include "platform/mcp_server.hpp"

#include "platform/data_url_rewriter.hpp"
#include "platform/line_splitter.hpp"
#include "platform/reply_encoding.hpp"
#include "platform/request_uuid.hpp"

#include <asio/detached.hpp>

namespace orvik::mcp {

Server::Server(ServerIdentity identity, Json capabilities, platform::Executor workers)
    : identity_(std::move(identity)),
      capabilities_(std::move(capabilities)),
      workers_(workers),
      state_(asio::make_strand(workers)) {}

void Server::setHandler(std::string method, Handler handler) { handlers_[std::move(method)] = std::move(handler); }

void Server::start(StdioTransport& transport) {
    setTypedHandler<InitializeParams>("initialize", [this](InitializeParams params) { return initialize(std::move(params)); });
    setHandler("ping", [](Json) -> platform::Task<Json> { co_return Json::object(); });
    transport.start();
    transport_ = &transport;
    asio::co_spawn(state_, readLoop(), asio::detached);
}

platform::Task<void> Server::readLoop() {
    std::string input;
    LineSplitter splitter;
    while (co_await transport_->read(input)) {
        splitter.append(input);
        input.clear();
        while (auto line = splitter.nextLine()) {
            Message message = classifyLine(*line);
            if (auto* batch = std::get_if<Batch>(&message)) co_await runBatch(std::move(*batch));
            else dispatch(std::move(message));
        }
        // Let the requests just read start, and a slow reader of the replies
        // catch up, before reading more: neither unstarted work nor unwritten
        // replies pile up without bound.
        co_await asio::post(state_, asio::use_awaitable);
        co_await transport_->waitForRoom();
    }
    // The end of input ends only the reading: requests in progress still reply.
}

void Server::dispatch(Message message) {
    if (auto* request = std::get_if<Request>(&message)) {
        startRequest(std::move(*request));
    } else if (auto* notification = std::get_if<Notification>(&message)) {
        handleNotification(std::move(*notification));
    } else if (auto* invalid = std::get_if<Invalid>(&message)) {
        RequestId id = invalid->id ? *invalid->id : RequestId(newRequestUuid());
        transport_->send(encodeLine(errorReply(id, ProtocolError(ErrorKind::parseError, "Invalid message format"))));
    }
    // Responses are ignored: the server never asks the client anything.
}

void Server::startRequest(Request request) {
    auto ticket = std::make_shared<Ticket>();
    {
        std::lock_guard lock(inProgressMutex_);
        inProgress_[request.id] = ticket;
    }
    // Posted, never run inline: co_spawn alone would start the handler right
    // here and hold up the reading until it first suspends.
    platform::Executor executor = executorFor(request);
    asio::post(executor, [this, executor, request = std::move(request), ticket = std::move(ticket)]() mutable {
        asio::co_spawn(executor, serveRequest(std::move(request), std::move(ticket)), asio::detached);
    });
}

// "initialize" touches the server's state, so it runs on the server's own
// executor, in the order the requests came: the first one wins. Every other
// request runs on the worker pool.
platform::Executor Server::executorFor(const Request& request) const {
    return request.method == "initialize" ? platform::Executor(state_) : workers_;
}

platform::Task<void> Server::serveRequest(Request request, std::shared_ptr<Ticket> ticket) {
    RequestId id = request.id;
    if (!ticket->cancelled) transport_->send(encodeLine(co_await respond(std::move(request))));
    std::lock_guard lock(inProgressMutex_);
    // A later request may have reused the id: remove only our own entry.
    auto entry = inProgress_.find(id);
    if (entry != inProgress_.end() && entry->second == ticket) inProgress_.erase(entry);
}

platform::Task<Json> Server::respond(Request request) const {
    auto handler = handlers_.find(request.method);
    co_return co_await replyTo(std::move(request), handler == handlers_.end() ? nullptr : &handler->second);
}

// Batch elements run one after another; the next line waits for the batch.
platform::Task<void> Server::runBatch(Batch batch) {
    if (batch.items.empty()) {
        ProtocolError error(ErrorKind::invalidRequest, "Batch array must not be empty");
        transport_->send(encodeLine(errorReply(newRequestUuid(), error)));
        co_return;
    }
    Json replies = Json::array();
    for (auto& item : batch.items) {
        if (auto* request = std::get_if<Request>(&item)) {
            replies.push_back(co_await asio::co_spawn(executorFor(*request), respond(std::move(*request)), asio::use_awaitable));
        } else {
            handleNotification(std::move(std::get<Notification>(item)));
        }
    }
    if (!replies.empty()) transport_->send(encodeLine(replies));
}

void Server::handleNotification(Notification notification) {
    if (notification.method != "notifications/cancelled") return;
    rewriteDataUrls(notification.params);
    const Json& params = notification.params;
    if (!params.is_object()) return;
    auto reason = params.find("reason");
    if (reason != params.end() && !reason->is_string() && !reason->is_null()) return;
    auto requestId = params.find("requestId");
    if (requestId == params.end()) return;
    auto id = decodeRequestId(*requestId);
    if (!id) return;
    // A handler that has already begun runs on and replies; one that has not
    // will never run.
    std::lock_guard lock(inProgressMutex_);
    if (auto entry = inProgress_.find(*id); entry != inProgress_.end()) entry->second->cancelled = true;
}

platform::Task<Json> Server::initialize(InitializeParams params) {
    if (client_) throw ProtocolError(ErrorKind::invalidRequest, "Server is already initialized");
    params.protocolVersion = negotiateProtocolVersion(params.protocolVersion);
    client_ = std::move(params);
    co_return Json{{"capabilities", capabilities_},
                   {"protocolVersion", client_->protocolVersion},
                   {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}}};
}

}  // namespace orvik::mcp
