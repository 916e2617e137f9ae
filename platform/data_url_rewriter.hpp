// Rewrites data URLs inside request parameters into their canonical Base64 form.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvik::mcp {

// The canonical form of `text` when it is, as a whole, a data URL whose
// payload decodes: "data:" + media type + ";base64," + standard Base64.
// Nothing otherwise.
std::optional<std::string> rewriteDataUrl(std::string_view text);

// Replaces every string value at any depth (object keys excepted) that is a
// data URL by its canonical form.
void rewriteDataUrls(nlohmann::json& params);

}  // namespace orvik::mcp
