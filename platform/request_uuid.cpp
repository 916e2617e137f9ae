// Fresh random UUIDs, the ids of replies to lines that carry none.
#include "platform/request_uuid.hpp"

#include <cstdio>
#include <random>

namespace orvik::mcp {

std::string newRequestUuid() {
    // One generator per thread, seeded once from random_device, so concurrent calls share no
    // state.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    unsigned char bytes[16];
    // Two 64-bit draws fill the 16 bytes, each word lowest byte first.
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t word = generator();
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    // 32 hex digits and four hyphens make 36 characters, and the terminating null makes 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace orvik::mcp
