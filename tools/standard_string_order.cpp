// The standard string order of family names.
#include "tools/standard_string_order.hpp"

#include "platform/utf8.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

namespace orvik::tools {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The bytes a name is compared by: its NFC form in UTF-8, whose bytewise order
// is the scalar order. Names already in NFC (all ASCII ones among them) are
// their own key; only the others are normalised, once per sort.
// ICU's normaliser, fetched once for the process. ICU publishes it with
// atomics of its own that ThreadSanitizer cannot see; handed on through this
// static, its hand-over between the worker threads is one the tools can check.
const icu::Normalizer2* nfcNormalizer() {
    static const icu::Normalizer2* const nfc = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? instance : nullptr;
    }();
    return nfc;
}

class KeyMaker {
public:

    std::optional<std::string_view> keyOf(const std::string& name) {
        if (isAscii(name)) return name;
        if (!nfc_ || name.size() > INT32_MAX || !platform::isValidUtf8(name)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        if (nfc_->isNormalizedUTF8(name, status) && U_SUCCESS(status)) return name;
        status = U_ZERO_ERROR;
        auto& storage = normalised_.emplace_back();
        icu::StringByteSink<std::string> sink(&storage, static_cast<int32_t>(name.size()));
        nfc_->normalizeUTF8(0, name, sink, nullptr, status);
        if (U_FAILURE(status)) return std::nullopt;
        return storage;
    }

private:
    const icu::Normalizer2* const nfc_ = nfcNormalizer();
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
