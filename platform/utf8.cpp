// UTF-8 validation.
#include "platform/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace orvik::platform {

bool isValidUtf8(std::string_view bytes) {
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's top bits give the sequence length: 110xxxxx is two bytes, 1110xxxx three
        // and 11110xxx four. A stray continuation byte (10xxxxxx), or a byte from F8 up, gives
        // zero and fails.
        std::size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        // Shifting 0x7F right by the length keeps only the lead byte's payload bits: 0x1F for two
        // bytes, 0x0F for three, 0x07 for four.
        std::uint32_t scalar = c & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j) {
            std::uint8_t next = bytes[i + j];
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // Rejects overlong forms by the smallest scalar each length may carry. For example, C0 80
        // decodes to 0, which is below 0x80. ED A0 80 decodes to 0xD800, a surrogate.
        if (scalar < smallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace orvik::platform
