// Reading the activate tool's arguments.
#include "bridge/activate_params.hpp"

namespace orvik::bridge {

std::optional<ActivateParams> decodeActivateParams(const mcp::Json& arguments) {
    if (!arguments.is_object()) return std::nullopt;
    const auto families = arguments.find("families");
    if (families == arguments.end() || !families->is_array()) return std::nullopt;

    ActivateParams params;
    params.families.reserve(families->size());
    // The first element that is not a string discards any names already copied; the `reserve`
    // above sizes the vector for the whole array.
    for (const auto& name : *families) {
        if (!name.is_string()) return std::nullopt;
        params.families.push_back(name.get<std::string>());
    }
    return params;
}

}  // namespace orvik::bridge
