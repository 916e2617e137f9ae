// The standard string order of family names.
#include "tools/standard_string_order.hpp"

#include "platform/nfc.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

namespace orvik::tools {

namespace {

// The bytes a name is compared by: its NFC form in UTF-8, whose bytewise order
// is the scalar order. Names already in NFC (all ASCII ones among them) are
// their own key; only the others are normalised, once per sort.
class KeyMaker {
public:
    std::optional<std::string_view> keyOf(const std::string& name) {
        if (platform::isAscii(name)) return name;
        if (!platform::isValidUtf8(name)) return std::nullopt;
        auto form = platform::toNfc(name);
        if (!form) return std::nullopt;
        if (*form == name) return name;
        return normalised_.emplace_back(std::move(*form));
    }

private:
    std::deque<std::string> normalised_;  // a deque, so the keys viewing it stay valid
};

// Up to eight bytes of a key from `offset` on as one number: big-endian and
// padded with zero bytes, so the numbers are ordered as the bytes are.
std::uint64_t bytesAsNumber(std::string_view key, std::size_t offset) {
    std::uint64_t number = 0;
    for (std::size_t i = offset; i < offset + 8; ++i)
        number = (number << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return number;
}

// What the sort moves around: the key's first sixteen bytes as two numbers,
// so most comparisons never touch the names' memory, and the incoming
// position, which breaks ties and so keeps the sort stable.
struct SortEntry {
    std::uint64_t head;
    std::uint64_t next;
    std::string_view key;
    std::size_t position;

    SortEntry(std::string_view k, std::size_t p)
        : head(bytesAsNumber(k, 0)), next(bytesAsNumber(k, 8)), key(k), position(p) {}

    friend bool operator<(const SortEntry& a, const SortEntry& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        // string_view compares like memcmp, that is as unsigned bytes.
        if (const int order = a.key.compare(b.key); order != 0) return order < 0;
        return a.position < b.position;
    }
};

}  // namespace

std::optional<std::vector<std::string_view>> sortedInStandardOrder(const FamilyList& names) {
    KeyMaker keys;
    std::vector<SortEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto key = keys.keyOf(names[i]);
        if (!key) return std::nullopt;
        entries.emplace_back(*key, i);
    }
    std::sort(entries.begin(), entries.end());

    std::vector<std::string_view> sorted;
    sorted.reserve(entries.size());
    for (const auto& entry : entries) sorted.emplace_back(names[entry.position]);
    return sorted;
}

}  // namespace orvik::tools
