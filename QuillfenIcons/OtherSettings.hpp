#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/SettingPlace.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {
enum class NativeTerminal;
}

namespace quillfen::icons {

using NativeTerminal = settings::NativeTerminal;

// Which record a change belongs to: turning icons on, or the chosen terminal font.
enum class ChangeKind { icons, font };

// What turning a feature on or off did: the lines to show, and whether the prompt changed.
struct Outcome {
    std::vector<std::string> lines{};
    bool promptChanged = false;
};

// The settings of other programs (terminals, editors) that the icons and terminal font
// features change, and the record of each change in "icons.json", so either can be put back.
// A plain value: every operation reads "icons.json" afresh and writes it back whole, so
// the app and the tool share it without a lock (the later writer wins).
struct OtherSettings {
    struct Change {
        SettingPlace place{};
        std::optional<SettingValue> previous{};
        SettingValue wrote{};
        std::optional<std::string> addedFamily{};
        bool operator==(const Change&) const = default;
    };
    struct State {
        std::set<std::string> off;
        std::map<std::string, std::vector<Change>> changes;
        std::optional<std::string> font;
        std::map<std::string, std::vector<Change>> fontChanges;
        bool operator==(const State&) const = default;
    };

    platform::UserPaths paths;
    std::optional<FontHelper> helper;
    std::function<bool(const IconTerminal&)> isRunning;
    std::function<std::vector<std::string>()> installedFonts;
    // The date stamped on the backups of changed files.
    std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>();

    // Over this user's real settings: the font helper when one can be made, running
    // terminals from /proc and the installed fonts.
    static OtherSettings system(platform::UserPaths paths);

    static constexpr const char* missingHelper = "Part of Quillfen is missing. Install Quillfen again.";

    // Where the terminals keep their settings.
    std::filesystem::path alacrittyConfig() const;
    std::optional<std::filesystem::path> hyperConfig() const;
    std::optional<std::filesystem::path> tabbyConfig() const;
    std::filesystem::path editorSettings(const std::string& folder) const;

    // Text configurations.
    std::string readConfigText(const std::filesystem::path& file) const;
    void writeConfigText(const std::string& text, const std::filesystem::path& file) const;
    void applyFontBlock(const std::optional<std::string>& body, NativeTerminal terminal,
                        const std::filesystem::path& file) const;

    // The one way the features read, change or take out another program's setting.
    std::optional<SettingValue> value(const SettingPlace& place) const;
    void apply(const std::optional<SettingValue>& value, const SettingPlace& place) const;

    // The state file.
    std::filesystem::path stateFile() const;
    State loadState() const;
    void saveState(const State& state) const;
    void applyAndRecord(const SettingValue& value, const SettingPlace& place, const IconTerminal& terminal,
                        const std::optional<std::string>& addedFamily, ChangeKind kind) const;
    std::vector<IconTerminal> changedTerminals() const;
    // Puts back what the feature of that kind changed; lines for the user.
    std::vector<std::string> revert(const IconTerminal& terminal, ChangeKind kind) const;
    // Puts back every change of both features.
    std::vector<std::string> putBack(const IconTerminal& terminal) const;

    // Font lists.
    std::vector<std::string> editorFontList(const std::filesystem::path& settings) const;
    // Alacritty's own font; its default, monospace, when its config names none.
    std::string alacrittyFamily(const std::filesystem::path& config) const;

    const FontHelper& requireHelper() const;
    // The terminal runs and writes its settings back when it quits.
    bool needsQuit(const IconTerminal& terminal) const;
};

// A family name that can go into a configuration: no control characters, which would
// add lines (and so directives) to a text configuration. Throws IconsError.
void checkFamilyName(std::string_view family);

} // namespace quillfen::icons
