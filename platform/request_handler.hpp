// Request handlers, and the reply a request gets from one.
#pragma once

#include "platform/async.hpp"
#include "platform/jsonrpc_message.hpp"
#include "platform/protocol_error.hpp"

#include <exception>
#include <functional>
#include <utility>

namespace orvik::mcp {

// A handler gets the request's "params" (null when absent), with data URLs
// already rewritten. It may throw ProtocolError; any other exception becomes
// an internal error carrying its description.
using Handler = std::function<platform::Task<Json>(Json params)>;

// A handler of typed parameters and result: the parameters are read with
// from_json, and a failure to read them is an internal error.
template <class Params, class Function>
Handler typedHandler(Function function) {
    return [function = std::move(function)](Json json) -> platform::Task<Json> {
        Params params;
        try {
            params = json.get<Params>();
        } catch (const std::exception& error) {
            throw ProtocolError(ErrorKind::internalError, error.what());
        }
        co_return Json(co_await function(std::move(params)));
    };
}

// The whole reply to `request`: the result of `handler` (null when no handler
// serves its method), or the error reply its failure maps to.
platform::Task<Json> replyTo(Request request, const Handler* handler);

}  // namespace orvik::mcp
