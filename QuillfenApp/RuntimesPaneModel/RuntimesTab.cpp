/*
 * Turns the runtimes model's current state into the tab names, badge count, status pill and spoken
 * progress of the Runtimes section. The functions only read the model they are handed and keep
 * nothing between calls. The pill and the spoken text both round through percent, so they show the
 * same number for the same fraction.
 */
#include "QuillfenApp/RuntimesPaneModel/RuntimesTab.hpp"

#include <cmath>

#include <fmt/format.h>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

namespace quillfen::runtimespane {

std::string_view rawValue(RuntimesTab tab) { return tab == RuntimesTab::languages ? "languages" : "managers"; }
std::string_view title(RuntimesTab tab) { return tab == RuntimesTab::languages ? "Languages" : "Other Managers"; }
std::string_view symbol(RuntimesTab tab) {
    return tab == RuntimesTab::languages ? "curlybraces" : "arrow.triangle.swap";
}

// Searches by rawValue, so reading back a stored tab can't drift from how it is written. A tab
// missing from allRuntimesTabs would not be found; unknown or differently cased text gives none.
std::optional<RuntimesTab> runtimesTabFromRaw(std::string_view raw) {
    for (auto tab : allRuntimesTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

// Two managers and three Homebrew runtimes, one of them Removable, give 3.
std::optional<int> managersBadge(const RuntimesModel& model) {
    int count = static_cast<int>(model.managers->size());
    for (const auto& runtime : *model.brewRuntimes) {
        if (std::holds_alternative<runtimesclient::BrewRuntime::Removable>(runtime.need)) {
            ++count;
        }
    }
    return count == 0 ? std::nullopt : std::optional(count);
}

// 0.125 becomes 12.5 and then 13. The fraction is not clamped, so 1.2 gives 120.
int percent(double fraction) { return static_cast<int>(std::lround(fraction * 100)); }

std::string spokenProgress(double fraction, const std::string& message) {
    return fmt::format("{} percent, {}", percent(fraction), message);
}

// The order of the tests is the priority: a missing helper hides a running install, which hides
// loading, which hides the version count.
RuntimesPill runtimesPill(const RuntimesModel& model) {
    // Found before the first return because every pill carries it in opens. With several installs
    // running, the first in allRuntimeTools order wins.
    std::optional<RuntimeTool> installing;
    for (auto tool : runtimesclient::allRuntimeTools) {
        if (model.installs->contains(tool)) {
            installing = tool;
            break;
        }
    }
    if (!model.helper()) {
        return {"xmark.circle.fill", "Helper missing", RuntimesPill::Color::red, installing};
    }
    if (installing) {
        const auto& progress = model.installs->at(*installing);
        return {"arrow.down.circle.fill",
                fmt::format("Installing {} · {}%", runtimesclient::displayName(*installing), percent(progress.fraction())),
                RuntimesPill::Color::accent, installing};
    }
    if (!*model.loaded) {
        return {"ellipsis.circle.fill", "Looking…", RuntimesPill::Color::muted, installing};
    }
    if (model.nothingInstalled()) {
        return {"shippingbox", "Nothing installed", RuntimesPill::Color::muted, installing};
    }
    std::size_t total = 0;
    for (const auto& [tool, versions] : *model.installed) {
        total += versions.size();
    }
    return {"checkmark.circle.fill", total == 1 ? std::string("1 version") : fmt::format("{} versions", total),
            RuntimesPill::Color::green, installing};
}

} // namespace quillfen::runtimespane
