// Renders protocol errors: the one place that knows their codes and texts.
#include "platform/protocol_error.hpp"

namespace orvik::mcp {

namespace {

struct KindText {
    int code;
    const char* prefix;
};

// The codes are the JSON-RPC standard ones; internalError, or any value not listed, falls through
// to -32603 "Internal error".
KindText textOf(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::parseError: return {-32700, "Parse error: Invalid JSON"};
    case ErrorKind::invalidRequest: return {-32600, "Invalid Request"};
    case ErrorKind::methodNotFound: return {-32601, "Method not found"};
    case ErrorKind::internalError: break;
    }
    return {-32603, "Internal error"};
}

}  // namespace

// The message is built once, so methodNotFound with detail "Unknown method: foo" reads "Method not
// found: Unknown method: foo".
ProtocolError::ProtocolError(ErrorKind k, std::optional<std::string> d)
    : kind(k), detail(std::move(d)), message(textOf(k).prefix) {
    if (detail) message.append(": ").append(*detail);
}

Json renderError(const ProtocolError& error) {
    Json rendered = {{"code", textOf(error.kind).code}, {"message", error.message}};
    // "data" is present only when there is a detail.
    if (error.detail) rendered["data"] = {{"detail", *error.detail}};
    return rendered;
}

}  // namespace orvik::mcp
