// The font families the system has active now, from fontconfig.
#include "platform/font_families.hpp"

#include "platform/utf8.hpp"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <unordered_set>

namespace orvik::platform {

namespace {

template <auto destroy>
struct Destroyer {
    template <class T>
    void operator()(T* object) const { destroy(object); }
};
using Config = std::unique_ptr<FcConfig, Destroyer<FcConfigDestroy>>;
using Pattern = std::unique_ptr<FcPattern, Destroyer<FcPatternDestroy>>;
using ObjectSet = std::unique_ptr<FcObjectSet, Destroyer<FcObjectSetDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Destroyer<FcFontSetDestroy>>;

// A font may carry several families: localized ones, or style-qualified ones
// such as "DejaVu Sans Condensed" beside "DejaVu Sans". The English one names
// the family as users know it.
const FcChar8* familyOf(const FcPattern* font) {
    const FcChar8* first = nullptr;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        FcChar8* language = nullptr;
        if (FcPatternGetString(font, FC_FAMILYLANG, i, &language) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(language), "en") == 0)
            return family;
        if (!first) first = family;
    }
    return first;
}

}  // namespace

std::optional<std::vector<std::string>> copyAvailableFontFamilyNames() {
    const Config config(FcInitLoadConfigAndFonts());
    if (!config) return std::nullopt;
    const Pattern anyFont(FcPatternCreate());
    const ObjectSet objects(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
    if (!anyFont || !objects) return std::nullopt;
    const FontSet fonts(FcFontList(config.get(), anyFont.get(), objects.get()));
    if (!fonts) return std::nullopt;

    std::vector<std::string> families;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcChar8* family = familyOf(fonts->fonts[i]);
        if (!family) continue;
        if (!isValidUtf8(reinterpret_cast<const char*>(family))) return std::nullopt;
        std::string name(reinterpret_cast<const char*>(family));
        if (seen.insert(name).second) families.push_back(std::move(name));
    }
    return families;
}

}  // namespace orvik::platform
