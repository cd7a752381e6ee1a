#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "QuillfenRuntimes/RuntimeTool.hpp"

namespace quillfen::runtimesclient {
class RuntimesModel;
}

namespace quillfen::runtimespane {

using runtimesclient::RuntimeTool;
using runtimesclient::RuntimesModel;

// The Runtimes section's two tabs, in their order.
enum class RuntimesTab { languages, managers };
inline constexpr RuntimesTab allRuntimesTabs[] = {RuntimesTab::languages, RuntimesTab::managers};

std::string_view rawValue(RuntimesTab tab);
std::string_view title(RuntimesTab tab);
std::string_view symbol(RuntimesTab tab);
std::optional<RuntimesTab> runtimesTabFromRaw(std::string_view raw);

// The Other Managers badge: managers found plus Homebrew runtimes nothing else needs;
// none rather than 0.
std::optional<int> managersBadge(const RuntimesModel& model);

// What the status pill in the window's top bar says.
struct RuntimesPill {
    enum class Color { red, accent, muted, green };
    std::string symbol;
    std::string title;
    Color color = Color::muted;
    // What a click opens: the tool whose install is under way, if any.
    std::optional<RuntimeTool> opens;
    bool operator==(const RuntimesPill&) const = default;
};
RuntimesPill runtimesPill(const RuntimesModel& model);

// A fraction as a whole percentage, halves away from zero.
int percent(double fraction);
// What assistive technologies read for an install's progress: "85 percent, <step>".
std::string spokenProgress(double fraction, const std::string& message);

} // namespace quillfen::runtimespane
