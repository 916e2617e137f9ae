// Building and checking the activation URL.
#include "bridge/activation_url.hpp"

#include "platform/gio_library.hpp"

namespace orvik::bridge {
namespace {

// Letters, digits, - . _ ~, the sub-delimiters, and : @ / ? (RFC 3986 query).
bool staysInQuery(unsigned char c) {
    constexpr std::string_view marks = "-._~!$&'()*+,;=:@/?";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           marks.find(static_cast<char>(c)) != std::string_view::npos;
}

// Works on bytes: a character outside ASCII is encoded as the bytes of its
// UTF-8 form, which is what it already is here. It cannot fail.
std::string percentEncodeForQuery(std::string_view text) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const unsigned char c : text) {
        if (staysInQuery(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 0x0F];
        }
    }
    return encoded;
}

// Checked as encoded text: decoding it would refuse a name that holds U+0000
// (%00), which the font manager must still receive.
bool parsesAsURL(const std::string& text) {
    const platform::Gio* g = platform::gio();
    return g && g->g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
}

}  // namespace

std::string joinFamilyNames(const std::vector<std::string>& families) {
    std::string joined;
    for (const auto& name : families) {
        if (&name != &families.front()) joined += familySeparator;
        joined += name;
    }
    return joined;
}

std::optional<std::string> makeActivationURL(std::string_view joinedNames) {
    std::string text(activationURLPrefix);
    text += joinedNames;
    std::string url = percentEncodeForQuery(text);
    if (!parsesAsURL(url)) return std::nullopt;
    return url;
}

}  // namespace orvik::bridge
