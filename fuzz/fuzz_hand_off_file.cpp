// Feeds arbitrary bytes to the hand-off file's reader as the file's content.
// Aborts when it disagrees with nlohmann::json about which texts are an array
// of strings and what those strings are, or when the list it gives does not
// come back whole from the list tools' answer.
#include "bridge/family_list_json.hpp"
#include "platform/utf8.hpp"
#include "tools/family_list_result.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

void require(bool condition) {
    if (!condition) std::abort();
}

// What nlohmann reads from the text, when that is an array of strings.
std::optional<Strings> readWithNlohmann(std::string_view text) {
    const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return std::nullopt;
    Strings strings;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// The answer is valid JSON text holding the same names, in some order.
void checkAnswer(Strings names) {
    const auto result = orvik::tools::makeFamilyListResult(names);
    require(result.content.size() == 1 && !result.isError);
    const std::string& text = result.content.front().text;
    require(orvik::platform::isValidUtf8(text));
    auto written = readWithNlohmann(text);
    require(written.has_value());
    std::sort(names.begin(), names.end());
    std::sort(written->begin(), written->end());
    require(*written == names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = orvik::bridge::decodeFamilyList(text);
    // nlohmann reads a NUL byte as the end of the text.
    if (text.find('\0') == std::string_view::npos) require(decoded == readWithNlohmann(text));
    if (decoded) checkAnswer(*decoded);
    return 0;
}
