#include "QuillfenApp/KitModel/PageTabs.hpp"

namespace quillfen::kit {

std::string tabAccessibilityLabel(std::string_view title, std::optional<long long> count) {
    std::string label(title);
    if (count) {
        label += ", " + std::to_string(*count);
    }
    return label;
}

std::optional<std::string> tabShortcut(int position) {
    if (position < 1 || position > 9) {
        return std::nullopt;
    }
    return "Ctrl+Alt+" + std::to_string(position);
}

} // namespace quillfen::kit
