// Feeds arbitrary bytes through a "tools/call" request, from its line to its
// reply: parsing, data-URL rewriting, parameter decoding, the dispatch with
// recorders in place of the desktop, and the reply's encoding. Aborts when
// the reply, or the URL handed to the font manager, breaks a rule that holds
// for every input.
//
// Input: one control byte, then the text of the request's "params". The
// control byte's bits: 1 the server is disabled, 2 the system gives no list,
// 4 opening the URL fails, 8 the font manager answers with nothing, 16 the
// params text followed by the control byte itself joins the family lists as
// one more name (not UTF-8 when the byte is above 0x7F, as a font file's name
// may be). "@" is a control byte with none of these bits set.
#include "app/server_enabled.hpp"
#include "bridge/activation_url.hpp"
#include "platform/data_url_rewriter.hpp"
#include "platform/jsonrpc_message.hpp"
#include "platform/mcp_types.hpp"
#include "platform/reply_encoding.hpp"
#include "platform/request_handler.hpp"
#include "platform/utf8.hpp"
#include "tools/call_tool_handler.hpp"
#include "tools/result_sentences.hpp"
#include "tools/tool_names.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace orvik;
using mcp::Json;

// Members of the reply are read with at(): a missing one throws, and the
// uncaught exception ends the run as a crash too.
void require(bool condition) {
    if (!condition) std::abort();
}

struct Controls {
    bool disabled;
    bool noSystemList;
    bool openFails;
    bool fontManagerSilent;
    bool rawNameToo;
};

Controls readControls(std::uint8_t byte) {
    return {(byte & 1) != 0, (byte & 2) != 0, (byte & 4) != 0, (byte & 8) != 0, (byte & 16) != 0};
}

void collectStrings(const Json& json, tools::FamilyList& strings) {
    if (json.is_string()) strings.push_back(json.get<std::string>());
    else if (json.is_structured())
        for (const auto& element : json) collectStrings(element, strings);
}

// Stand-ins for the desktop: both lists are the strings the request carries,
// and every URL handed to the font manager is kept.
struct Recorders {
    tools::FamilyList names;
    std::string openFailure;
    std::vector<std::string> openedURLs;
    tools::ToolServices services;

    Recorders(const Controls& controls, tools::FamilyList familyNames, std::string failure)
        : names(std::move(familyNames)), openFailure(std::move(failure)) {
        services.copyAvailableFontFamilyNames = [this, controls]() -> std::optional<tools::FamilyList> {
            if (controls.noSystemList) return std::nullopt;
            return names;
        };
        services.fetchAllKnownFontFamilies = [this, controls]() -> platform::Task<tools::FamilyList> {
            co_return controls.fontManagerSilent ? tools::FamilyList{} : names;
        };
        services.openURL = [this, controls](std::string url) -> platform::Task<platform::OpenOutcome> {
            openedURLs.push_back(std::move(url));
            co_return controls.openFails ? platform::OpenOutcome{openFailure} : platform::OpenOutcome{};
        };
    }
};

// The server's path for one request: the handler as start-up registers it,
// and the reply the server makes of its result or failure.
platform::Task<Json> respond(mcp::Request request, const tools::ToolServices& services) {
    const mcp::Handler handler = mcp::typedHandler<mcp::CallToolParams>(
        [&services](mcp::CallToolParams params) { return tools::handleCallTool(services, std::move(params)); });
    co_return co_await mcp::replyTo(std::move(request), &handler);
}

// Every service answers at once, so a task still suspended here would never
// reply.
Json runToTheEnd(platform::Task<Json> task) {
    asio::io_context context;
    std::optional<Json> reply;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr error, Json value) {
        require(!error);
        reply = std::move(value);
    });
    context.run();
    require(reply.has_value());
    return std::move(*reply);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool staysInQuery(char c) {
    constexpr std::string_view marks = "-._~!$&'()*+,;=:@/?";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           marks.find(c) != std::string_view::npos;
}

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The URL's text with its triplets decoded; aborts on any other character
// outside the query set.
std::string decodeActivationURL(std::string_view url) {
    std::string text;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%') {
            require(i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2]));
            text += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else {
            require(staysInQuery(url[i]));
            text += url[i];
        }
    }
    return text;
}

// One text item, the error flag true or absent, nothing else. Returns the text.
std::string checkToolResult(const Json& result, bool& isError) {
    require(result.is_object() && result.contains("content"));
    require(result.size() == (result.contains("isError") ? 2u : 1u));
    isError = result.contains("isError");
    if (isError) require(result.at("isError") == true);
    const Json& content = result.at("content");
    require(content.is_array() && content.size() == 1);
    const Json& item = content[0];
    require(item.is_object() && item.size() == 2 && item.value("type", "") == "text");
    require(item.contains("text") && item.at("text").is_string());
    return item.at("text").get<std::string>();
}

void checkError(const Json& error, bool enabled) {
    require(error.is_object() && error.at("code").is_number_integer() && error.at("message").is_string());
    const auto code = error.at("code").get<int>();
    // An unknown tool's answer carries no detail; only a decoding failure is
    // an internal error.
    if (code == -32601) {
        require(enabled && error.size() == 2 && error.at("message") == "Method not found");
        return;
    }
    require(code == -32603 && error.size() == 3);
    const Json& data = error.at("data");
    require(data.is_object() && data.size() == 1 && data.at("detail").is_string());
    require(error.at("message") == "Internal error: " + data.at("detail").get<std::string>());
}

void checkActivation(const Recorders& recorders, const std::string& text, bool isError, const Controls& controls) {
    require(recorders.openedURLs.size() == 1);
    const std::string& url = recorders.openedURLs.front();
    require(url.starts_with(bridge::activationURLPrefix));
    const std::string joinedNames = decodeActivationURL(url).substr(bridge::activationURLPrefix.size());
    if (controls.openFails) {
        require(isError && text.starts_with(tools::activationSendFailedPrefix));
    } else {
        require(!isError);
        require(text == std::string(tools::activationSucceededPrefix) + joinedNames + tools::activationSucceededSuffix);
    }
}

void checkReply(const std::string& line, const Recorders& recorders, const Controls& controls) {
    require(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
    require(platform::isValidUtf8(line));
    const Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    require(reply.is_object() && reply.size() == 3 && reply.at("jsonrpc") == "2.0" && reply.at("id") == 1);

    if (reply.contains("error")) {
        checkError(reply.at("error"), !controls.disabled);
        require(recorders.openedURLs.empty());
        return;
    }
    require(reply.contains("result"));
    bool isError = false;
    const std::string text = checkToolResult(reply.at("result"), isError);
    // No list of names is beyond the encoding: every byte has its triplet.
    require(text != tools::activationPreparationFailedMessage);
    if (controls.disabled) require(isError && text == tools::disabledMessage);
    if (!isError && text.starts_with("[")) {
        const Json list = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        require(list.is_array());
        for (const auto& name : list) require(name.is_string());
    }
    if (text.starts_with(tools::activationSucceededPrefix) || text.starts_with(tools::activationSendFailedPrefix))
        checkActivation(recorders, text, isError, controls);
    else
        require(recorders.openedURLs.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Controls controls = readControls(data[0]);
    const std::string_view paramsText(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string line = R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":)";
    line.append(paramsText).append("}");
    mcp::Message message = mcp::classifyLine(line);
    auto* request = std::get_if<mcp::Request>(&message);
    // Text that breaks out of the params is the line fuzzer's business.
    if (!request || request->method != "tools/call" || request->id != mcp::RequestId(std::int64_t{1})) return 0;

    Json rewritten = request->params;
    mcp::rewriteDataUrls(rewritten);
    tools::FamilyList names;
    collectStrings(rewritten, names);
    if (controls.rawNameToo) names.push_back(std::string(paramsText) + static_cast<char>(data[0]));
    Recorders recorders(controls, std::move(names), std::string(paramsText));

    app::isServerEnabled = !controls.disabled;
    const std::string reply = mcp::encodeLine(runToTheEnd(respond(std::move(*request), recorders.services)));
    checkReply(reply, recorders, controls);
    return 0;
}
