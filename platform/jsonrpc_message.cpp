// Classifies one incoming line as a JSON-RPC message.
#include "platform/jsonrpc_message.hpp"

#include <limits>

namespace orvik::mcp {

namespace {

// Deeper documents are refused before they are parsed: every later step
// (copying, rewriting, encoding) walks a document recursively.
constexpr int maxNestingDepth = 512;

// Counts bracket nesting without parsing. Brackets inside strings are ignored, so "\"[[[\"" counts
// zero. A backslash makes the next character literal, so an escaped quote does not end the string.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth) return true;
        } else if (c == ']' || c == '}') {
            // Extra closing brackets drive the depth negative. Such text is not valid JSON, so the
            // parser refuses it anyway.
            --depth;
        }
    }
    // Unclosed brackets also return false here and are left for the parser to refuse.
    return false;
}

bool hasVersion(const Json& object) {
    auto it = object.find("jsonrpc");
    // Only the string "2.0" passes; the number 2.0 does not.
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == "2.0";
}

const std::string* stringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

Json paramsOf(const Json& object) {
    auto it = object.find("params");
    // Params are copied whatever their type; absent params become null.
    return it != object.end() ? *it : Json();
}

std::optional<Response> asResponse(const Json& json) {
    if (!json.is_object() || !hasVersion(json)) return std::nullopt;
    auto id = json.find("id");
    // The id must decode: a string, null, or an integer within int64.
    if (id == json.end() || !decodeRequestId(*id)) return std::nullopt;
    // A "result" member of any value, even null, makes a response; its content is not examined.
    if (json.contains("result")) return Response{};
    auto error = json.find("error");
    if (error != json.end() && error->is_object()) {
        auto code = error->find("code");
        // An error reply needs an integer code and a string message.
        if (code != error->end() && code->is_number_integer() && stringMember(*error, "message"))
            return Response{};
    }
    return std::nullopt;
}

std::optional<Request> asRequest(const Json& json) {
    if (!json.is_object() || !hasVersion(json)) return std::nullopt;
    auto idMember = json.find("id");
    // Without an id this is not a request, but the same object may still classify as a
    // notification.
    if (idMember == json.end()) return std::nullopt;
    auto id = decodeRequestId(*idMember);
    const std::string* method = stringMember(json, "method");
    // For example, an id of 1.5 fails here, and the message falls through to asNotification.
    if (!id || !method) return std::nullopt;
    return Request{std::move(*id), *method, paramsOf(json)};
}

// A notification has no usable id: none at all, or one of a kind that no
// request id can have.
std::optional<Notification> asNotification(const Json& json) {
    if (!json.is_object() || !hasVersion(json)) return std::nullopt;
    const std::string* method = stringMember(json, "method");
    if (!method) return std::nullopt;
    return Notification{*method, paramsOf(json)};
}

std::optional<Batch> asBatch(const Json& json) {
    if (!json.is_array()) return std::nullopt;
    Batch batch;
    batch.items.reserve(json.size());
    for (const Json& element : json) {
        if (auto request = asRequest(element)) batch.items.emplace_back(std::move(*request));
        else if (auto notification = asNotification(element)) batch.items.emplace_back(std::move(*notification));
        else return std::nullopt;
    }
    return batch;
}

Invalid asInvalid(const Json& json) {
    if (json.is_object()) {
        auto id = json.find("id");
        // Only a string or integer id is salvaged. An unsigned id above int64 still decodes to
        // nothing.
        if (id != json.end() && (id->is_string() || id->is_number_integer())) return Invalid{decodeRequestId(*id)};
    }
    return Invalid{};
}

}  // namespace

Json idToJson(const RequestId& id) {
    return std::visit([](const auto& value) { return Json(value); }, id);
}

std::optional<RequestId> decodeRequestId(const Json& json) {
    if (json.is_string()) return json.get<std::string>();
    // A null id reads as the empty string, so "id": null beside a method makes a request with id
    // "".
    if (json.is_null()) return std::string();
    if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        // An unsigned value above the int64 maximum, e.g. 9223372036854775808, is refused rather
        // than wrapped.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    // is_number_integer is also true for unsigned values, but those were handled above, so only
    // signed ones reach this line.
    if (json.is_number_integer()) return json.get<std::int64_t>();
    return std::nullopt;
}

Message classifyLine(std::string_view line) {
    // A NUL byte is never valid JSON, but nlohmann takes it for the end of
    // the text and would serve whatever stands before it.
    if (line.find('\0') != std::string_view::npos || nestsTooDeep(line)) return Invalid{};
    // With exceptions off, a parse failure yields a discarded value instead of throwing.
    Json json = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return Invalid{};
    if (auto batch = asBatch(json)) return std::move(*batch);
    // A response is tried before a request, so an object carrying id, result and method is taken
    // as a response.
    if (auto response = asResponse(json)) return *response;
    if (auto request = asRequest(json)) return std::move(*request);
    if (auto notification = asNotification(json)) return std::move(*notification);
    return asInvalid(json);
}

}  // namespace orvik::mcp
