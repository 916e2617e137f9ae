// The parameters of "initialize" and the choice of protocol revision.
#pragma once

#include "platform/mcp_types.hpp"

#include <string>

namespace orvik::mcp {

struct ClientInfo {
    std::string name = "unknown";
    std::string version = "0.0.0";
};

struct InitializeParams {
    std::string protocolVersion;  // the newest revision when the client names none
    Json capabilities = Json::object();
    ClientInfo clientInfo;
};

// Throws std::invalid_argument describing the first member of the wrong type.
void from_json(const Json& json, InitializeParams& params);

// The requested revision when it is supported, else the newest.
std::string negotiateProtocolVersion(const std::string& requested);

}  // namespace orvik::mcp
