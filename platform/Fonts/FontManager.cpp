/*
 * Answers font questions by building a fontconfig pattern, listing or matching against it, and
 * copying the result into a Font that owns its data. Questions about glyphs and width that the
 * pattern cannot settle open the font file through FreeType instead. Each function that asks
 * fontconfig calls initialise first, and all of them share the process's current configuration, so
 * fonts added by registerForProcess take part in later lookups.
 */
#include "platform/Fonts/FontManager.hpp"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <memory>
#include <mutex>
#include FT_FREETYPE_H

namespace quillfen::platform::FontManager {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// Concurrent first callers wait here until one of them has loaded the configuration; later calls
// cost almost nothing.
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

const FcChar8* bytes(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

// The string found belongs to the pattern, so it is copied before the pattern can be destroyed. An
// index past the last value, or a value of another type, gives nullopt.
std::optional<std::string> stringAt(FcPattern* pattern, const char* object, int index) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value));
}

// Asks for index 0, 1, 2 and so on until stringAt has nothing: a pattern with two family names
// stops at index 2.
std::vector<std::string> allStrings(FcPattern* pattern, const char* object) {
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
        auto value = stringAt(pattern, object, i);
        if (!value) {
            return out;
        }
        out.push_back(std::move(*value));
    }
}

// A pattern without a family or a file gives no Font, which is what lets Font::family() call
// front() unchecked. A missing PostScript name becomes an empty string and a missing index stays
// 0.
std::optional<Font> fontFrom(FcPattern* pattern) {
    Font font;
    font.families = allStrings(pattern, FC_FAMILY);
    auto file = stringAt(pattern, FC_FILE, 0);
    if (font.families.empty() || !file) {
        return std::nullopt;
    }
    font.file = *file;
    font.postScriptName = stringAt(pattern, FC_POSTSCRIPT_NAME, 0).value_or("");
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) {
        font.index = index;
    }
    int spacing = FC_PROPORTIONAL;
    // Spacing is 0 for proportional, 90 for dual width, 100 for mono and 110 for character cell,
    // so dual width does not count as fixed. A pattern without a spacing value gives false.
    font.fixedSpacing = FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
    return font;
}

// Runs f with the FreeType face of the font; false when the file cannot be opened.
template <class F>
bool withFace(const Font& font, F&& f) {
    // Each call has a FreeType library of its own, so threads share no FreeType state.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    FT_Face face = nullptr;
    // The low 16 bits are the face in a collection; the rest names a variable instance.
    bool opened = FT_New_Face(library, font.file.c_str(), font.index & 0xFFFF, &face) == 0;
    // f runs only with an open face and must not keep it, since the face is released below, before
    // its library. False can therefore mean a failed open as well as a no from f.
    bool answer = opened && f(face);
    if (opened) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return answer;
}

} // namespace

std::vector<std::string> availableFamilyNames() {
    initialise();
    FcInitBringUptoDate();
    Pattern pattern(FcPatternCreate());
    // The argument list is variadic and ends at a null pointer; the cast makes sure that a pointer
    // is passed.
    ObjectSet objects(FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
    FontSet fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    std::vector<std::string> names;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        if (auto family = stringAt(fonts->fonts[i], FC_FAMILY, 0)) {
            names.push_back(std::move(*family));
        }
    }
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<Font> fontForFamily(std::string_view family) {
    initialise();
    Pattern pattern(FcPatternCreate());
    std::string name(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, bytes(name));
    FcPatternAddDouble(pattern.get(), FC_SIZE, 12.0);
    // Both substitutions must precede the match: the first applies the configuration's rules, such
    // as family aliases, and the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) {
        return std::nullopt;
    }
    return fontFrom(match.get());
}

std::optional<Font> fontWithPostScriptName(std::string_view postScriptName) {
    initialise();
    std::string name(postScriptName);
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, bytes(name));
    // A listed pattern holds only the properties named here, so every one that fontFrom reads must
    // be in the list.
    ObjectSet objects(FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, FC_SPACING,
                                       static_cast<char*>(nullptr)));
    FontSet fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        // fontconfig compares names without regard to case; the name must be exact.
        auto font = fontFrom(fonts->fonts[i]);
        if (font && font->postScriptName == name) {
            return font;
        }
    }
    return std::nullopt;
}

// An empty list of code points gives true if the file opens; a file that cannot be opened gives
// false. Index 0 is the missing glyph.
bool hasGlyphs(const Font& font, const std::vector<char32_t>& codePoints) {
    return withFace(font, [&](FT_Face face) {
        return std::all_of(codePoints.begin(), codePoints.end(),
                           [&](char32_t c) { return FT_Get_Char_Index(face, c) != 0; });
    });
}

bool anyFontHas(char32_t codePoint) {
    initialise();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codePoint);
    Pattern pattern(FcPatternCreate());
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted);
    // The pattern keeps its own reference to the set, so ours can go now.
    FcCharSetDestroy(wanted);
    ObjectSet objects(FcObjectSetBuild(FC_FILE, nullptr));
    // Listing matches a charset when the font's holds the pattern's.
    FontSet fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

// The file is opened only when fontconfig did not already report fixed spacing.
bool isMonospace(const Font& font) {
    return font.fixedSpacing || withFace(font, [](FT_Face face) { return FT_IS_FIXED_WIDTH(face) != 0; });
}

void registerForProcess(const std::vector<std::filesystem::path>& files) {
    initialise();
    for (const auto& file : files) {
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
}

// Reads the file directly, so it need not be registered. The id of -1 asks for all faces, and each
// contributes its first family name, so a collection with three faces of one family repeats that
// name.
std::vector<std::string> familiesInFile(const std::filesystem::path& file) {
    initialise();
    FontSet fonts(FcFontSetCreate());
    int count = 0;
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), static_cast<unsigned>(-1), nullptr, &count,
                       fonts.get());
    std::vector<std::string> families;
    for (int i = 0; i < fonts->nfont; ++i) {
        if (auto family = stringAt(fonts->fonts[i], FC_FAMILY, 0)) {
            families.push_back(std::move(*family));
        }
    }
    return families;
}

} // namespace quillfen::platform::FontManager
