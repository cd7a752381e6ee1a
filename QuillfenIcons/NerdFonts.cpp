/*
 * Decides from family names, and from glyphs where that matters, which fonts are Nerd Fonts, which
 * suit a terminal and which one stands in for a text font. Names are compared through matchKey or
 * case folding, so spacing, punctuation and case don't split one design into several. The
 * installed lists come from the font manager, filtered by hasNerdName and then isUsableFamily; the
 * choosing functions work on a list the caller passes in and return none when nothing fits. No
 * state is kept here, though families() registers its files with the font manager for this
 * process.
 */
#include "QuillfenIcons/NerdFonts.hpp"

#include <algorithm>
#include <map>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/Fonts/FontManager.hpp"

namespace quillfen::icons::NerdFonts {

namespace FontManager = platform::FontManager;

namespace {

// A Font Awesome code point and a Powerline separator: a font with both carries the
// Nerd Font symbols.
const std::vector<char32_t> kSymbolProbe = {0xF054, 0xE0B0};

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    icu::UnicodeString folded = unicode(text).foldCase();
    return folded.indexOf(unicode(part).foldCase()) >= 0;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return unicode(a).foldCase() == unicode(b).foldCase();
}

bool lowercaseOrder(const std::string& a, const std::string& b) { return lowercased(a) < lowercased(b); }

} // namespace

std::string lowercased(std::string_view text) { return utf8(unicode(text).toLower()); }

// The root locale keeps keys the same on every system: under a Turkish locale "I" would lower to a
// dotless letter and "JetBrains" style keys could stop matching. For display order, lowercased
// uses the current locale instead.
std::string matchKey(std::string_view text) {
    icu::UnicodeString lower = unicode(text).toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    for (int32_t i = 0; i < lower.length();) {
        UChar32 c = lower.char32At(i);
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
            kept.append(c);
        }
        // UnicodeString is UTF-16, so a character beyond U+FFFF takes two units and the step must
        // follow its length.
        i += U16_LENGTH(c);
    }
    return utf8(kept);
}

bool hasNerdName(std::string_view family) {
    if (containsIgnoringCase(family, "Nerd Font")) {
        return true;
    }
    // The short forms count only as whole words between spaces: "Hack NF" passes, "Hack NFX" does
    // not.
    size_t start = 0;
    while (start <= family.size()) {
        size_t end = family.find(' ', start);
        std::string_view word = family.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (word == "NF" || word == "NFM") {
            return true;
        }
        // Without this exit the next start would be npos + 1, which wraps to 0, and the loop would
        // never end.
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// Goes by name alone, so a plain "DejaVu Sans Mono" passes too; nerdFamily therefore asks
// hasNerdName as well.
bool isMonoVariant(std::string_view family) {
    return family.ends_with(" Mono") || family.ends_with("NFM") || family.find("Nerd Font Mono") != std::string_view::npos;
}

bool monoFirstOrder(std::string_view a, std::string_view b) {
    bool monoA = isMonoVariant(a);
    bool monoB = isMonoVariant(b);
    if (monoA != monoB) {
        return monoA;
    }
    return lowercased(a) < lowercased(b);
}

// Five characters are " Mono" and one is the "M": "Hack Nerd Font Mono" gives "Hack Nerd Font",
// and "Hack NFM" gives "Hack NF".
std::string baseFamily(std::string_view family) {
    if (family.ends_with(" Nerd Font Mono")) {
        return std::string(family.substr(0, family.size() - 5));
    }
    if (family.ends_with(" NFM")) {
        return std::string(family.substr(0, family.size() - 1));
    }
    return std::string(family);
}

bool isUsableFamily(std::string_view family) {
    auto font = FontManager::fontForFamily(family);
    // fontconfig hands out a substitute for a family it does not have.
    if (!font || std::find(font->families.begin(), font->families.end(), family) == font->families.end()) {
        return false;
    }
    return FontManager::hasGlyphs(*font, kSymbolProbe);
}

std::vector<std::string> installedFamilies() {
    std::vector<std::string> kept;
    for (auto& name : FontManager::availableFamilyNames()) {
        // The name test comes first because it needs no font lookup.
        if (hasNerdName(name) && isUsableFamily(name)) {
            kept.push_back(std::move(name));
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::string& a, const std::string& b) { return monoFirstOrder(a, b); });
    return kept;
}

std::vector<std::string> terminalFamilies() { return terminalFamilies(installedFamilies()); }

std::vector<std::string> terminalFamilies(const std::vector<std::string>& families) {
    std::map<std::string, std::string> byDesign;
    for (const auto& name : families) {
        // Symbol-only families have no letters to write text with, and the Propo variants are
        // proportional, so neither fits a terminal grid.
        if (containsIgnoringCase(name, "Symbols") || name.ends_with(" Propo") || name.ends_with(" NFP")) {
            continue;
        }
        auto font = FontManager::fontForFamily(name);
        if (!font || !FontManager::isMonospace(*font)) {
            continue;
        }
        // "Hack Nerd Font" and "Hack Nerd Font Mono" share the key "hacknerdfont". The first one
        // seen is stored, and only a Mono variant may replace it, and only when the stored one is
        // not Mono.
        auto [stored, inserted] = byDesign.emplace(matchKey(baseFamily(name)), name);
        if (!inserted && !isMonoVariant(stored->second) && isMonoVariant(name)) {
            stored->second = name;
        }
    }
    std::vector<std::string> out;
    for (auto& [key, name] : byDesign) {
        out.push_back(std::move(name));
    }
    // The map is ordered by match key, which lacks spaces and punctuation, so the names need their
    // own sort.
    std::stable_sort(out.begin(), out.end(), lowercaseOrder);
    return out;
}

std::vector<std::string> families(const std::vector<std::filesystem::path>& files) {
    FontManager::registerForProcess(files);
    std::vector<std::string> out;
    for (const auto& file : files) {
        for (auto& name : FontManager::familiesInFile(file)) {
            if (std::find(out.begin(), out.end(), name) == out.end()) {
                out.push_back(std::move(name));
            }
        }
    }
    return out;
}

// Tries in turn the preferred name in any case, the Symbols Mono family, the first Mono variant
// and the first family. A preferred name that is not in the list falls through to the later
// choices.
std::optional<std::string> preferredFamily(const std::vector<std::string>& families,
                                           std::optional<std::string_view> preferred) {
    if (preferred) {
        for (const auto& name : families) {
            if (equalIgnoringCase(name, *preferred)) {
                return name;
            }
        }
    }
    if (families.empty()) {
        return std::nullopt;
    }
    for (const auto& name : families) {
        if (containsIgnoringCase(name, "Symbols Nerd Font Mono")) {
            return name;
        }
    }
    for (const auto& name : families) {
        if (isMonoVariant(name)) {
            return name;
        }
    }
    return families.front();
}

std::optional<std::string> nerdFamily(std::string_view textFont, const std::vector<std::string>& families) {
    std::string prefix = matchKey(textFont);
    if (prefix == "menlo") {
        // The Nerd Font made from Menlo is named after Meslo LG M.
        prefix = "meslolgm";
    }
    // Every key starts with an empty prefix, so a name without letters or digits would match any
    // Nerd Font.
    if (prefix.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> first;
    for (const auto& name : families) {
        std::string key = matchKey(name);
        if (!key.starts_with(prefix) || key.find("propo") != std::string::npos || !hasNerdName(name)) {
            continue;
        }
        // A Mono variant wins at once; the first other match is only kept in case none follows.
        // "JetBrains Mono" has the prefix "jetbrainsmono" and so finds "JetBrainsMono Nerd Font".
        if (isMonoVariant(name)) {
            return name;
        }
        if (!first) {
            first = name;
        }
    }
    return first;
}

std::optional<std::string> firstMonoFamily(const std::vector<std::string>& families) {
    for (const auto& name : families) {
        if (isMonoVariant(name) && !containsIgnoringCase(name, "Symbols")) {
            return name;
        }
    }
    return std::nullopt;
}

// Unlike nerdFamily, this needs the whole key to be equal, after each "menlo" in it has become
// "meslo".
std::optional<std::string> releaseFont(std::string_view textFont, const std::vector<std::string>& names) {
    std::string key = matchKey(textFont);
    for (size_t at = key.find("menlo"); at != std::string::npos; at = key.find("menlo", at + 5)) {
        key.replace(at, 5, "meslo");
    }
    for (const auto& name : names) {
        if (matchKey(name) == key) {
            return name;
        }
    }
    return std::nullopt;
}

std::string postScriptName(std::string_view family) {
    auto font = FontManager::fontForFamily(family);
    return font ? font->postScriptName : std::string();
}

std::optional<std::string> family(std::string_view postScriptName) {
    auto font = FontManager::fontWithPostScriptName(postScriptName);
    if (!font) {
        return std::nullopt;
    }
    return font->family();
}

} // namespace quillfen::icons::NerdFonts
