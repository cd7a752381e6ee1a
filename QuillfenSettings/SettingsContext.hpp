#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Clock.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

enum class Appearance { dark, light };

// The context of this process for a settings change.
struct SettingsContext {
    // The app's defaults domain.
    platform::Defaults defaults;
    // The user's folders and environment.
    platform::UserPaths paths;
    // The tool's own executable, links resolved; none outside the tool.
    std::optional<std::filesystem::path> cli;
    Appearance appearance = Appearance::light;
    // Copies a picture into the popup's icons folder and gives its stored file name;
    // throws. Empty where no importer was given.
    std::function<std::string(const std::filesystem::path&)> importIcon = {};
    // Dates the backups a change makes of the user's files.
    std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>();

    // This process: the app's defaults, the given folders, and the desktop's appearance
    // (the stored override of the global domain, else the desktop portal, else light).
    static SettingsContext current(const platform::UserPaths& paths);
};

} // namespace quillfen::settings
