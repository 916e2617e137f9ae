// The parameters of "initialize" and the choice of protocol revision.
#include "platform/initialize_params.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace orvik::mcp {

namespace {

// Newest first; the newest is also the answer to any other request.
constexpr std::array<std::string_view, 4> supportedRevisions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// Every validation failure ends here, naming the dotted path of the member, e.g.
// "'clientInfo.name' must be a string".
[[noreturn]] void refuse(const std::string& path, const char* expected) {
    throw std::invalid_argument("Invalid parameters for initialize: '" + path + "' must be " + expected);
}

// A member that is absent or null counts as absent.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    // A null member is treated as absent, so "capabilities": null keeps the defaults.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json* objectMember(const Json& object, const char* key, const std::string& path) {
    const Json* value = member(object, key);
    // Absence is allowed; only a present value of the wrong type is refused.
    if (value && !value->is_object()) refuse(path, "an object");
    return value;
}

const Json* stringMember(const Json& object, const char* key, const std::string& path) {
    const Json* value = member(object, key);
    if (value && !value->is_string()) refuse(path, "a string");
    return value;
}

void checkCapabilities(const Json& capabilities) {
    // Only the kind of sampling and elicitation is checked (an object); their contents are not
    // examined.
    for (const char* key : {"sampling", "elicitation"}) objectMember(capabilities, key, std::string("capabilities.") + key);
    if (const Json* roots = objectMember(capabilities, "roots", "capabilities.roots")) {
        const Json* listChanged = member(*roots, "listChanged");
        if (listChanged && !listChanged->is_boolean()) refuse("capabilities.roots.listChanged", "a boolean");
    }
    if (const Json* experimental = objectMember(capabilities, "experimental", "capabilities.experimental")) {
        // Every member of experimental must be a string, and the first that is not is the one
        // reported.
        for (const auto& [key, value] : experimental->items())
            if (!value.is_string()) refuse("capabilities.experimental." + key, "a string");
    }
}

ClientInfo decodeClientInfo(const Json& info) {
    const Json* name = stringMember(info, "name", "clientInfo.name");
    const Json* version = stringMember(info, "version", "clientInfo.version");
    // Unlike the other members, name and version are required once clientInfo is present. A null
    // name counts as missing.
    if (!name) refuse("clientInfo.name", "a string");
    if (!version) refuse("clientInfo.version", "a string");
    for (const char* key : {"title", "description", "websiteUrl"}) stringMember(info, key, std::string("clientInfo.") + key);
    if (const Json* icons = member(info, "icons")) {
        if (!icons->is_array()) refuse("clientInfo.icons", "an array");
        for (const Json& icon : *icons) {
            // The checks short-circuit, so "src" is read only from an object known to contain it.
            if (!icon.is_object() || !icon.contains("src") || !icon["src"].is_string())
                refuse("clientInfo.icons", "an array of icons with a string 'src'");
        }
    }
    // The title, description, websiteUrl and icons members are validated but not kept.
    return ClientInfo{name->get<std::string>(), version->get<std::string>()};
}

}  // namespace

void from_json(const Json& json, InitializeParams& params) {
    if (!json.is_object()) throw std::invalid_argument("Invalid parameters for initialize: expected an object");
    const Json* version = stringMember(json, "protocolVersion", "protocolVersion");
    // With no version given, the newest revision "2025-11-25" is used, which negotiation then
    // accepts unchanged.
    params.protocolVersion = version ? version->get<std::string>() : std::string(supportedRevisions.front());
    if (const Json* capabilities = objectMember(json, "capabilities", "capabilities")) {
        checkCapabilities(*capabilities);
        // The capabilities are stored whole after the check, including members it does not know.
        params.capabilities = *capabilities;
    }
    // Without clientInfo, the defaults "unknown" and "0.0.0" stay.
    if (const Json* info = objectMember(json, "clientInfo", "clientInfo")) params.clientInfo = decodeClientInfo(*info);
}

std::string negotiateProtocolVersion(const std::string& requested) {
    // An exact string match: "2025-06-18" is kept, while "2025-07-01" or "" gets "2025-11-25".
    bool supported = std::find(supportedRevisions.begin(), supportedRevisions.end(), requested) != supportedRevisions.end();
    return std::string(supported ? std::string_view(requested) : supportedRevisions.front());
}

}  // namespace orvik::mcp
