#include "QuillfenApp/PopupPaneModel/FontFamilies.hpp"

#include <algorithm>

#include "platform/Fonts/FontManager.hpp"

namespace quillfen::popuppane::fonts {

Families split(const std::vector<std::string>& names, const FixedPitch& fixedPitch) {
    Families families;
    for (const auto& name : names) {
        if (name.starts_with('.')) {
            continue;
        }
        (fixedPitch(name).value_or(false) ? families.monospaced : families.other).push_back(name);
    }
    return families;
}

const Families& installed() {
    // A function-local static: built once even when two views ask at once.
    static const Families families = split(platform::FontManager::availableFamilyNames(), [](const std::string& name) {
        auto font = platform::FontManager::fontForFamily(name);
        // A substitute for another family is no font of this one.
        if (!font || std::find(font->families.begin(), font->families.end(), name) == font->families.end()) {
            return std::optional<bool>();
        }
        return std::optional<bool>(platform::FontManager::isMonospace(*font));
    });
    return families;
}

} // namespace quillfen::popuppane::fonts
