// The answers of the two list tools.
#include "tools/family_list_result.hpp"

#include "tools/result_sentences.hpp"
#include "tools/standard_string_order.hpp"
#include "tools/tool_results.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

namespace orvik::tools {

namespace {

// The cast matters: as a signed char, every byte of non-ASCII UTF-8 would be negative and so
// "below 0x20", and it would be escaped instead of passed through.
bool needsEscape(char ch) {
    return ch == '"' || ch == '\\' || ch == '/' || static_cast<unsigned char>(ch) < 0x20;
}

void appendEscaped(std::string& out, char ch) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    switch (ch) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    }
    out += "\\u00";
    out += hexDigits[ch >> 4];
    out += hexDigits[ch & 0xF];
}

// Everything but the escaped characters, non-ASCII included, goes out as it is.
void appendJsonString(std::string& out, std::string_view name) {
    out += '"';
    while (!name.empty()) {
        // The whole run before the first byte that needs escaping is appended in one call. For
        // "A/B", plain is 1, so "A" is appended, then "\/", then the remaining "B", which has
        // nothing left to escape, so the loop stops.
        const auto plain = std::find_if(name.begin(), name.end(), needsEscape) - name.begin();
        out.append(name.data(), plain);
        if (static_cast<std::size_t>(plain) == name.size()) break;
        appendEscaped(out, name[plain]);
        name.remove_prefix(plain + 1);
    }
    out += '"';
}

// Only called with well-formed UTF-8 names, so the text is well-formed too.
std::string encodeAsJsonArray(const std::vector<std::string_view>& names) {
    // The estimate covers two brackets plus two quotes and a comma per name, which is enough when
    // nothing is escaped. Escapes make the string grow past it.
    std::size_t capacity = 2;
    for (const auto& name : names) capacity += name.size() + 3;
    std::string out;
    out.reserve(capacity);
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, names[i]);
    }
    out += ']';
    return out;
}

}  // namespace

mcp::CallToolResult makeFamilyListResult(FamilyList names) {
    // The sorted views point into names, which stays alive until encodeAsJsonArray has copied
    // them. A name that is not UTF-8 makes the answer a successful "[]", not an error.
    const auto sorted = sortedInStandardOrder(names);
    if (!sorted) return makeTextResult(emptyListFallback);
    return makeTextResult(encodeAsJsonArray(*sorted));
}

mcp::CallToolResult makeAllKnownFamiliesResult(FamilyList names) {
    // This check must come before sorting, or a failed fetch would pass as a successful "[]".
    if (names.empty()) return makeErrorResult(allKnownFamiliesFailedMessage);
    return makeFamilyListResult(std::move(names));
}

}  // namespace orvik::tools
