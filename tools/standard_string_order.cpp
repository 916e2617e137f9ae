// The standard string order of family names.
#include "tools/standard_string_order.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::tools {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isWellFormedUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 scalar;
        U8_NEXT(data, offset, length, scalar);  // negative for ill-formed bytes and surrogates
        if (scalar < 0) return false;
    }
    return true;
}

// The bytes a name is compared by: its NFC form in UTF-8, whose bytewise order
// is the scalar order. Names already in NFC (all ASCII ones among them) are
// compared as they are; only the others are normalised, once per sort.
class SortKeys {
public:
    explicit SortKeys(const FamilyList& names) : normalised_(names.size()) {
        UErrorCode status = U_ZERO_ERROR;
        nfc_ = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) return;
        keys_.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto key = keyOf(names[i], normalised_[i]);
            if (!key) {
                keys_.clear();
                return;
            }
            keys_.push_back(*key);
        }
        complete_ = true;
    }

    bool complete() const { return complete_; }
    std::string_view operator[](std::size_t i) const { return keys_[i]; }

private:
    std::optional<std::string_view> keyOf(const std::string& name, std::string& storage) const {
        if (isAscii(name)) return name;
        if (name.size() > INT32_MAX || !isWellFormedUtf8(name)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        if (nfc_->isNormalizedUTF8(name, status) && U_SUCCESS(status)) return name;
        status = U_ZERO_ERROR;
        icu::StringByteSink<std::string> sink(&storage, static_cast<int32_t>(name.size()));
        nfc_->normalizeUTF8(0, name, sink, nullptr, status);
        if (U_FAILURE(status)) return std::nullopt;
        return storage;
    }

    const icu::Normalizer2* nfc_ = nullptr;
    std::vector<std::string> normalised_;  // sized once, so the views into it stay valid
    std::vector<std::string_view> keys_;
    bool complete_ = false;
};

// What the sort moves around: the key's first bytes as one number, so most
// comparisons never touch the names' memory, and the incoming position, which
// breaks ties and so keeps the sort stable.
struct SortEntry {
    std::uint64_t head;
    std::string_view key;
    std::size_t position;

    SortEntry(std::string_view k, std::size_t p) : head(0), key(k), position(p) {
        // Big-endian, padded with zero bytes: ordered as the key's bytes are.
        for (std::size_t i = 0; i < sizeof head; ++i)
            head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }

    friend bool operator<(const SortEntry& a, const SortEntry& b) {
        if (a.head != b.head) return a.head < b.head;
        // string_view compares like memcmp, that is as unsigned bytes.
        if (const int order = a.key.compare(b.key); order != 0) return order < 0;
        return a.position < b.position;
    }
};

}  // namespace

bool sortInStandardOrder(FamilyList& names) {
    const SortKeys keys(names);
    if (!keys.complete()) return false;

    std::vector<SortEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) entries.emplace_back(keys[i], i);
    std::sort(entries.begin(), entries.end());

    FamilyList sorted;
    sorted.reserve(names.size());
    for (const auto& entry : entries) sorted.push_back(std::move(names[entry.position]));
    names = std::move(sorted);
    return true;
}

}  // namespace orvik::tools
