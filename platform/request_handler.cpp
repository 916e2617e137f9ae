/*
 * Turns one request into its complete reply object, success or error, so that no exception from a
 * handler escapes to the caller.
 */
#include "platform/request_handler.hpp"

#include "platform/data_url_rewriter.hpp"
#include "platform/reply_encoding.hpp"

namespace orvik::mcp {

platform::Task<Json> replyTo(Request request, const Handler* handler) {
    if (!handler)
        co_return errorReply(request.id, ProtocolError(ErrorKind::methodNotFound, "Unknown method: " + request.method));
    try {
        // Inside the try, so a failure while rewriting also becomes an error reply.
        rewriteDataUrls(request.params);
        co_return successReply(request.id, co_await (*handler)(std::move(request.params)));
    } catch (const ProtocolError& error) {
        co_return errorReply(request.id, error);
    } catch (const std::exception& error) {
        co_return errorReply(request.id, ProtocolError(ErrorKind::internalError, error.what()));
    }
}

}  // namespace orvik::mcp
