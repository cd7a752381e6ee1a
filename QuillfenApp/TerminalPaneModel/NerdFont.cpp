#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"

#include "platform/Fonts/FontManager.hpp"

namespace quillfen::terminalpane {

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
    return installedNerdFontFamily(platform::FontManager::availableFamilyNames());
}

} // namespace quillfen::terminalpane
