// A single-purpose JSON reader for the hand-off file's array of strings.
#include "bridge/family_list_json.hpp"

#include "platform/utf8.hpp"

#include <cstdint>

namespace orvik::bridge {

namespace {

// Reads by moving at_ forward from the text's start to end_; every helper compares at_ with end_
// before it dereferences, so a cut-off text fails rather than reading past its end.
class StringArrayReader {
public:
    explicit StringArrayReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    std::optional<std::vector<std::string>> read() {
        static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        // The mark is skipped only at the very start; a mark after a blank reaches the '[' check
        // and fails there.
        if (std::string_view(at_, std::size_t(end_ - at_)).starts_with(byteOrderMark)) at_ += byteOrderMark.size();
        std::vector<std::string> strings;
        skipBlanks();
        if (!take('[')) return std::nullopt;
        skipBlanks();
        // An empty array such as "[]" or "[ \n]" yields an empty list, not nothing.
        if (!take(']')) {
            std::string value;
            for (;;) {
                if (!readString(value)) return std::nullopt;
                strings.push_back(value);
                skipBlanks();
                if (take(']')) break;
                // After a comma another string must follow, so a trailing comma as in ["a",] fails
                // in readString's opening-quote check.
                if (!take(',')) return std::nullopt;
                skipBlanks();
            }
        }
        skipBlanks();
        // Anything but blanks after the closing bracket, such as a second value, rejects the whole
        // text.
        if (at_ != end_) return std::nullopt;
        return strings;
    }

private:
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    void skipBlanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }

    // Into `value`, which is reused so that each name costs one exact allocation.
    bool readString(std::string& value) {
        value.clear();
        if (!take('"')) return false;
        for (;;) {
            // Copies the longest run of plain bytes in one append; the run stops at a quote, a
            // backslash, a byte below 0x20 or the end.
            const char* run = at_;
            while (at_ != end_ && isPlain(static_cast<unsigned char>(*at_))) ++at_;
            value.append(run, at_);
            if (at_ == end_) return false;
            if (*at_ == '"') {
                ++at_;
                // Escapes only add whole characters, so the name is well-formed
                // exactly when the file's own bytes were.
                return platform::isValidUtf8(value);
            }
            if (*at_ != '\\' || !readEscape(value)) return false;  // else a control character
        }
    }

    // Bytes at or above 0x80 count as plain, so multibyte UTF-8 passes through unchanged and is
    // checked only once the string closes.
    static bool isPlain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

    bool readEscape(std::string& value) {
        ++at_;  // the backslash
        if (at_ == end_) return false;
        const char c = *at_++;
        switch (c) {
        case '"': value += '"'; return true;
        case '\\': value += '\\'; return true;
        case '/': value += '/'; return true;
        case 'b': value += '\b'; return true;
        case 'f': value += '\f'; return true;
        case 'n': value += '\n'; return true;
        case 'r': value += '\r'; return true;
        case 't': value += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        std::uint32_t unit = 0;
        if (!readHex4(unit)) return false;
        std::uint32_t codePoint = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;  // a low surrogate on its own
        }
        appendUtf8(value, codePoint);
        return true;
    }

    bool readHex4(std::uint32_t& unit) {
        if (end_ - at_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            // Each digit shifts the earlier ones up four bits, so "00e9" gives 0xE9.
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= std::uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Picks one to four bytes by range; e.g. 0xE9 is below 0x800, giving 0xC0|3 = 0xC3 and
    // 0x80|0x29 = 0xA9.
    static void appendUtf8(std::string& value, std::uint32_t codePoint) {
        if (codePoint < 0x80) {
            value += char(codePoint);
        } else if (codePoint < 0x800) {
            value += char(0xC0 | (codePoint >> 6));
            value += char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            value += char(0xE0 | (codePoint >> 12));
            value += char(0x80 | ((codePoint >> 6) & 0x3F));
            value += char(0x80 | (codePoint & 0x3F));
        } else {
            // Only a surrogate pair reaches here, so the code point is at most 0x10FFFF and this
            // lead byte at most 0xF4.
            value += char(0xF0 | (codePoint >> 18));
            value += char(0x80 | ((codePoint >> 12) & 0x3F));
            value += char(0x80 | ((codePoint >> 6) & 0x3F));
            value += char(0x80 | (codePoint & 0x3F));
        }
    }

    const char* at_;
    const char* end_;
};

}  // namespace

// Each call builds a fresh reader, so no state passes between calls.
std::optional<std::vector<std::string>> decodeFamilyList(std::string_view json) {
    return StringArrayReader(json).read();
}

}  // namespace orvik::bridge
