/*
 * Chooses a Nerd Font by plain substring tests on family names, which come from one process-wide
 * replaceable function or, while that is empty, from the font manager.
 */
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"

#include "platform/Fonts/FontManager.hpp"

namespace quillfen::terminalpane {

namespace {

// A function-local static is built on first use, so a caller running during static initialisation
// still finds it constructed, and empty.
FontFamilySource& familySource() {
    static FontFamilySource source;
    return source;
}

} // namespace

std::optional<std::string> installedNerdFontFamily(const std::vector<std::string>& families) {
    std::optional<std::string> first;
    for (const auto& family : families) {
        if (family.find("Nerd Font") == std::string::npos) {
            continue;
        }
        if (family.find("Mono") != std::string::npos) {
            return family;
        }
        if (!first) {
            first = family;
        }
    }
    return first;
}

std::optional<std::string> installedNerdFontFamily() {
    const auto& source = familySource();
    return installedNerdFontFamily(source ? source() : platform::FontManager::availableFamilyNames());
}

void setFontFamilySource(FontFamilySource source) { familySource() = std::move(source); }

} // namespace quillfen::terminalpane
