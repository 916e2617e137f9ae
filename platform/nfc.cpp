#include "platform/nfc.hpp"

#include "platform/shared_library.hpp"
#include "platform/utf8.hpp"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace orvik::platform {
namespace {

struct Icu {
    ORVIK_LIBRARY_FUNCTION(unorm2_getNFCInstance);
    ORVIK_LIBRARY_FUNCTION(unorm2_isNormalized);
    ORVIK_LIBRARY_FUNCTION(unorm2_normalize);
    ORVIK_LIBRARY_FUNCTION(u_strFromUTF8);
    ORVIK_LIBRARY_FUNCTION(u_strToUTF8);
    const UNormalizer2* nfc = nullptr;
};

// ICU's functions and its NFC normaliser, at the first call; null when
// either cannot be had.
const Icu* icu() {
    static const Icu* const loaded = []() -> const Icu* {
        // The library the headers belong to: ICU's names carry its version.
        static const SharedLibrary library("libicuuc.so." U_ICU_VERSION_SHORT);
        static Icu table;
        const bool complete = ORVIK_FIND_FUNCTION(library, table, unorm2_getNFCInstance) &&
                              ORVIK_FIND_FUNCTION(library, table, unorm2_isNormalized) &&
                              ORVIK_FIND_FUNCTION(library, table, unorm2_normalize) &&
                              ORVIK_FIND_FUNCTION(library, table, u_strFromUTF8) &&
                              ORVIK_FIND_FUNCTION(library, table, u_strToUTF8);
        if (!complete) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        table.nfc = table.unorm2_getNFCInstance(&status);
        return U_SUCCESS(status) ? &table : nullptr;
    }();
    return loaded;
}

}  // namespace

bool canNormalise(const std::vector<std::string>& texts) {
    // ASCII first: ICU is mapped only for a list that needs it.
    return std::all_of(texts.begin(), texts.end(), [](const std::string& text) { return isAscii(text); }) ||
           icu() != nullptr;
}

std::optional<std::string> toNfc(std::string_view utf8) {
    const Icu* unicode = icu();
    if (!unicode || utf8.size() > INT32_MAX) return std::nullopt;

    // ICU normalises UTF-16, which never takes more units than UTF-8 bytes.
    UErrorCode status = U_ZERO_ERROR;
    std::u16string text(utf8.size(), u'\0');
    int32_t length = 0;
    unicode->u_strFromUTF8(text.data(), static_cast<int32_t>(text.size()), &length, utf8.data(),
                           static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    if (unicode->unorm2_isNormalized(unicode->nfc, text.data(), length, &status) && U_SUCCESS(status))
        return std::string(utf8);

    status = U_ZERO_ERROR;
    std::u16string normalized(text.size(), u'\0');
    int32_t normalizedLength = unicode->unorm2_normalize(
        unicode->nfc, text.data(), length, normalized.data(), static_cast<int32_t>(normalized.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {  // composition rarely lengthens text, but can
        status = U_ZERO_ERROR;
        normalized.resize(static_cast<std::size_t>(normalizedLength));
        normalizedLength = unicode->unorm2_normalize(unicode->nfc, text.data(), length, normalized.data(),
                                                     normalizedLength, &status);
    }
    if (U_FAILURE(status)) return std::nullopt;

    // Each UTF-16 unit takes at most three UTF-8 bytes.
    std::string form(static_cast<std::size_t>(normalizedLength) * 3, '\0');
    int32_t formLength = 0;
    unicode->u_strToUTF8(form.data(), static_cast<int32_t>(form.size()), &formLength,
                         normalized.data(), normalizedLength, &status);
    if (U_FAILURE(status)) return std::nullopt;
    form.resize(static_cast<std::size_t>(formLength));
    return form;
}

}  // namespace orvik::platform
