// Rewrites data URLs inside request parameters into their canonical Base64 form.
#include "platform/data_url_rewriter.hpp"

#include "platform/utf8.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace orvik::mcp {

namespace {

// Standard Base64 alphabet. A character's index is its 6-bit value, so the encoder indexes it
// directly and the decoder builds its reverse table from it.
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into a 24-bit number and emits four 6-bit characters. A short final group
// is padded with "=". Example: "Ma" skips the loop because 0 + 2 < 2 fails, takes rest 2 with n =
// 0x4D6100 and yields "TWE=". Empty input yields an empty string.
std::string encodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += base64Alphabet[(n >> shift) & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (rest == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
        out += base64Alphabet[(n >> 18) & 63];
        out += base64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict standard Base64: whole quads, "=" only as padding at the very end.
std::optional<std::string> decodeBase64(std::string_view text) {
    // Reverse table built once per process. Each alphabet character maps to its index and every
    // other byte to -1, "=" included, so padding passes only through the explicit check in the
    // loop.
    static const auto values = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        for (std::size_t i = 0; i < base64Alphabet.size(); ++i) table[std::uint8_t(base64Alphabet[i])] = int(i);
        return table;
    }();
    // Empty text passes this check and decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Reading text[size - 2] stays in range here because a non-empty text is at least one whole
    // quad long.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int value = 0;
            // "=" counts as zero bits only in the last quad and only in its final `padding`
            // positions. Anywhere else it reaches the table lookup and fails.
            if (c == '=' && last && j >= 4 - padding) value = 0;
            else if ((value = values[std::uint8_t(c)]) < 0) return std::nullopt;
            n = (n << 6) | std::uint32_t(value);
        }
        // The last quad drops one output byte per pad. For "TWE=", with padding 1, it emits "M"
        // and "a" and skips the third byte.
        out += char(n >> 16);
        if (!last || padding < 2) out += char((n >> 8) & 0xFF);
        if (!last || padding < 1) out += char(n & 0xFF);
    }
    return out;
}

// Returns -1 for anything but a hex digit, so the caller can reject both halves of an escape with
// one check. Upper and lower case are both accepted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded UTF-8 text; nothing for a malformed escape or bytes that
// are not UTF-8.
std::optional<std::string> decodePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters. "%4" fails, while "%41" at i = 0 passes, since 2 <
        // 3.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    // The check runs on the decoded bytes, so an escape that forms an invalid UTF-8 sequence
    // rejects the whole URL.
    if (!platform::isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> rewriteDataUrl(std::string_view text) {
    constexpr std::string_view scheme = "data:", charsetKey = ";charset=", base64Key = ";base64";
    if (!text.starts_with(scheme)) return std::nullopt;
    std::string_view rest = text.substr(scheme.size());

    // The media type runs up to the first ';' or ','. It may be empty; that case is filled in
    // below.
    std::size_t mediaEnd = rest.find_first_of(",;");
    if (mediaEnd == std::string_view::npos) return std::nullopt;
    std::string mediaType(rest.substr(0, mediaEnd));
    rest.remove_prefix(mediaEnd);

    std::string_view charset;
    if (rest.starts_with(charsetKey)) {
        rest.remove_prefix(charsetKey.size());
        std::size_t charsetEnd = rest.find_first_of(",;");
        // An empty charset, as in ";charset=,", makes the text not count as a data URL.
        if (charsetEnd == 0 || charsetEnd == std::string_view::npos) return std::nullopt;
        charset = rest.substr(0, charsetEnd);
        rest.remove_prefix(charsetEnd);
    }
    // Only a charset parameter followed by an optional base64 marker is accepted. Any other
    // parameter leaves `rest` not starting with ',' and gives nothing.
    if (rest.starts_with(base64Key)) rest.remove_prefix(base64Key.size());
    if (!rest.starts_with(',')) return std::nullopt;
    std::string_view payload = rest.substr(1);

    // The marker counts wherever it stands in the whole text.
    auto bytes = text.find(";base64,") != std::string_view::npos ? decodeBase64(payload) : decodePercent(payload);
    // A payload that does not decode gives nothing, so the caller leaves the original string
    // untouched.
    if (!bytes) return std::nullopt;

    // Example: "data:,A%20B" gets media type "text/plain" and bytes "A B", and becomes
    // "data:text/plain;base64,QSBC".
    if (mediaType.empty()) mediaType = "text/plain";
    // The charset is kept only for "text/" media types; for other types it is dropped.
    if (!charset.empty() && mediaType.starts_with("text/")) mediaType.append(charsetKey).append(charset);
    return std::string(scheme) + mediaType + ";base64," + encodeBase64(*bytes);
}

void rewriteDataUrls(nlohmann::json& params) {
    // Strings are replaced in place, and numbers, booleans and null are left alone. Arrays and
    // objects recurse; iterating an object visits its values only, never its keys.
    if (params.is_string()) {
        if (auto rewritten = rewriteDataUrl(params.get_ref<const std::string&>())) params = std::move(*rewritten);
    } else if (params.is_structured()) {
        for (auto& element : params) rewriteDataUrls(element);
    }
}

}  // namespace orvik::mcp
