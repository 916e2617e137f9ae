// Feeds arbitrary bytes through the handling of one input line: framing,
// classification, data-URL rewriting, parameter decoding and reply encoding.
#include "platform/data_url_rewriter.hpp"
#include "platform/initialize_params.hpp"
#include "platform/jsonrpc_message.hpp"
#include "platform/line_splitter.hpp"
#include "platform/mcp_types.hpp"
#include "platform/reply_encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace orvik::mcp;

// Any std::exception thrown while converting is dropped, so malformed parameters do not end the
// run.
template <class Params>
void decode(const Json& params) {
    try {
        (void)params.get<Params>();
    } catch (const std::exception&) {
    }
}

// params arrives by value, so rewriting its data URLs changes a copy and leaves the parsed message
// as it was.
void handle(Json params, const RequestId& id) {
    rewriteDataUrls(params);
    decode<InitializeParams>(params);
    (void)encodeLine(successReply(id, params));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input is split into lines, and each line is classified and handled on its own.
    LineSplitter splitter;
    splitter.append(std::string_view(reinterpret_cast<const char*>(data), size));
    while (auto line = splitter.nextLine()) {
        Message message = classifyLine(*line);
        // Notifications and batch items get an id made from an empty string, so the reply encoding
        // still runs for them.
        if (auto* request = std::get_if<Request>(&message)) handle(request->params, request->id);
        else if (auto* notification = std::get_if<Notification>(&message)) handle(notification->params, RequestId(""));
        else if (auto* batch = std::get_if<Batch>(&message))
            for (auto& item : batch->items)
                std::visit([](auto& element) { handle(element.params, RequestId("")); }, item);
        else if (auto* invalid = std::get_if<Invalid>(&message))
            (void)encodeLine(errorReply(invalid->id.value_or(RequestId("")), ProtocolError(ErrorKind::parseError, "x")));
    }
    return 0;
}
