#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::kit {

// What assistive technologies announce for a page tab: its title, then ", " and the
// count when it shows one.
std::string tabAccessibilityLabel(std::string_view title, std::optional<long long> count);

// The shortcut that picks the tab at a 1-based position: Ctrl+Alt with its digit; none
// past the ninth.
std::optional<std::string> tabShortcut(int position);

} // namespace quillfen::kit
