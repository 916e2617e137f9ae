// The names of the notifications exchanged with the font-manager application.
#pragma once

#include <string_view>

namespace orvik::bridge {

// Posted by the application; its user info's "state" says whether the server is enabled.
inline constexpr std::string_view stateNotificationName = "kelvo.Orvik.MCPServer.State";
// Posted by us to ask the application for every family it knows.
inline constexpr std::string_view requestNotificationName = "kelvo.Orvik.MCPServer.RequestForMainApp";
// Posted by the application once the hand-off file is complete.
inline constexpr std::string_view responseNotificationName = "kelvo.Orvik.MCPServer.ResponseFromMainApp";

}  // namespace orvik::bridge
