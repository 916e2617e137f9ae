// The font families the system has active now, from fontconfig.
#include "platform/font_families.hpp"

#include "platform/shared_library.hpp"
#include "platform/utf8.hpp"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <unordered_set>

namespace orvik::platform {

namespace {

// One member per fontconfig function used below, each filled in by ORVIK_FIND_FUNCTION from the
// library that fontconfig() maps.
struct Fontconfig {
    ORVIK_LIBRARY_FUNCTION(FcInitLoadConfigAndFonts);
    ORVIK_LIBRARY_FUNCTION(FcConfigDestroy);
    ORVIK_LIBRARY_FUNCTION(FcPatternCreate);
    ORVIK_LIBRARY_FUNCTION(FcPatternDestroy);
    ORVIK_LIBRARY_FUNCTION(FcPatternGetString);
    ORVIK_LIBRARY_FUNCTION(FcObjectSetBuild);
    ORVIK_LIBRARY_FUNCTION(FcObjectSetDestroy);
    ORVIK_LIBRARY_FUNCTION(FcFontList);
    ORVIK_LIBRARY_FUNCTION(FcFontSetDestroy);
};

// Fontconfig's functions, mapped at the first call; null when it cannot be.
const Fontconfig* fontconfig() {
    // A function-local static is initialized once, even when threads race to the first call, and
    // later calls get the same answer. The library and table are static too, so the pointers stay
    // valid for the life of the process.
    static const Fontconfig* const loaded = []() -> const Fontconfig* {
        static const SharedLibrary library("libfontconfig.so.1");
        static Fontconfig table;
        // The && chain stops at the first function not found. The table may then be partly filled,
        // but it is never handed out.
        const bool complete = ORVIK_FIND_FUNCTION(library, table, FcInitLoadConfigAndFonts) &&
                              ORVIK_FIND_FUNCTION(library, table, FcConfigDestroy) &&
                              ORVIK_FIND_FUNCTION(library, table, FcPatternCreate) &&
                              ORVIK_FIND_FUNCTION(library, table, FcPatternDestroy) &&
                              ORVIK_FIND_FUNCTION(library, table, FcPatternGetString) &&
                              ORVIK_FIND_FUNCTION(library, table, FcObjectSetBuild) &&
                              ORVIK_FIND_FUNCTION(library, table, FcObjectSetDestroy) &&
                              ORVIK_FIND_FUNCTION(library, table, FcFontList) &&
                              ORVIK_FIND_FUNCTION(library, table, FcFontSetDestroy);
        return complete ? &table : nullptr;
    }();
    return loaded;
}

// A unique_ptr whose deleter is a plain function pointer, so each fontconfig object is released by
// its own Destroy function on every return path.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// A font may carry several families: localized ones, or style-qualified ones
// such as "DejaVu Sans Condensed" beside "DejaVu Sans". The English one names
// the family as users know it.
const FcChar8* familyOf(const Fontconfig& fc, const FcPattern* font) {
    const FcChar8* first = nullptr;
    FcChar8* family = nullptr;
    // Reads the family values by index until fontconfig reports no more; index i of FC_FAMILYLANG
    // is read as the language of family i.
    for (int i = 0; fc.FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        FcChar8* language = nullptr;
        if (fc.FcPatternGetString(font, FC_FAMILYLANG, i, &language) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(language), "en") == 0)
            return family;
        // The first family is the fallback when none is tagged "en"; the result stays null when
        // the font has no family at all.
        if (!first) first = family;
    }
    return first;
}

}  // namespace

std::optional<std::vector<std::string>> copyAvailableFontFamilyNames() {
    const Fontconfig* fc = fontconfig();
    if (!fc) return std::nullopt;
    const Owned<FcConfig> config(fc->FcInitLoadConfigAndFonts(), fc->FcConfigDestroy);
    if (!config) return std::nullopt;
    // An empty pattern matches every font. The object set limits what each listed font carries to
    // its families and their languages.
    const Owned<FcPattern> anyFont(fc->FcPatternCreate(), fc->FcPatternDestroy);
    const Owned<FcObjectSet> objects(fc->FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr),
                                     fc->FcObjectSetDestroy);
    if (!anyFont || !objects) return std::nullopt;
    const Owned<FcFontSet> fonts(fc->FcFontList(config.get(), anyFont.get(), objects.get()),
                                 fc->FcFontSetDestroy);
    if (!fonts) return std::nullopt;

    std::vector<std::string> families;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcChar8* family = familyOf(*fc, fonts->fonts[i]);
        if (!family) continue;
        // One name that is not UTF-8 drops the whole list rather than returning a partial one.
        if (!isValidUtf8(reinterpret_cast<const char*>(family))) return std::nullopt;
        // The copy is needed because family points into fonts, which is destroyed when the
        // function returns.
        std::string name(reinterpret_cast<const char*>(family));
        // insert's second is false for a name already listed. For example, two fonts of "DejaVu
        // Sans" give one entry, at the place of the first.
        if (seen.insert(name).second) families.push_back(std::move(name));
    }
    return families;
}

}  // namespace orvik::platform
