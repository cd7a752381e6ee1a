#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/Preferences.hpp"
#include "QuillfenIcons/SettingPlace.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {
enum class NativeTerminal;
}

namespace quillfen::icons {

using NativeTerminal = settings::NativeTerminal;

// Which record a change belongs to: turning icons on, or the chosen terminal font.
enum class ChangeKind { icons, font };

// The font status of one terminal towards the chosen terminal font.
struct TerminalFontReport {
    enum class Status { following, canFollow, unavailable };
    IconTerminal terminal{};
    Status status = Status::unavailable;
    std::optional<std::string> current{};
    std::string detail{};
    bool needsQuit = false;
    bool operator==(const TerminalFontReport&) const = default;
};

// The terminal icons and terminal font features over the settings of other programs.
// A plain value: every operation reads "icons.json" afresh and writes it back whole, so
// the app and the tool share it without a lock (the later writer wins).
struct TerminalIcons {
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
    enum class Status { ready, turnedOff, canTurnOn, unavailable };
    struct Report {
        IconTerminal terminal{};
        Status status = Status::unavailable;
        std::string detail{};
        bool changedByQuillfen = false;
        bool operator==(const Report&) const = default;
    };
    struct Outcome {
        std::vector<std::string> lines{};
        bool promptChanged = false;
    };

    platform::UserPaths paths;
    std::optional<FontHelper> helper;
    std::shared_ptr<Preferences> preferences;
    std::function<bool(const IconTerminal&)> isRunning;
    std::function<std::vector<std::string>()> installedFonts;

    // Over this user's real settings: the font helper when one can be made, the stored
    // preferences, running terminals from /proc and the installed fonts.
    static TerminalIcons system(platform::UserPaths paths);

    static constexpr const char* missingHelper = "Part of Quillfen is missing. Install Quillfen again.";
    static constexpr const char* terminalDomain = "com.apple.Terminal";
    static constexpr const char* iTerm2Domain = "com.googlecode.iterm2";

    // Where the terminals keep their settings.
    std::filesystem::path alacrittyConfig() const;
    std::optional<std::filesystem::path> hyperConfig() const;
    std::optional<std::filesystem::path> tabbyConfig() const;
    std::filesystem::path editorSettings(const std::string& folder) const;

    // Terminal and iTerm2 profiles.
    std::string terminalDefaultProfileName() const;
    std::optional<nlohmann::json> terminalProfile(const std::string& name) const;
    std::optional<std::string> terminalProfileFontFamily() const;
    std::optional<nlohmann::json> iTerm2Profile(const std::optional<std::string>& guid) const;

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

    // Font lists.
    std::vector<std::string> editorFontList(const std::filesystem::path& settings) const;
    static std::optional<std::string> iTerm2Family(std::string_view fontText);

    // Reports and the icon-terminals file.
    Report report(const IconTerminal& terminal, const std::vector<std::string>& families) const;
    std::vector<char32_t> promptGlyphs() const;
    std::filesystem::path iconTerminalsFile() const;
    bool writeIconTerminals(const std::vector<Report>& reports) const;

    // Turning icons on and off.
    Outcome turnOn(const IconTerminal& terminal, const std::vector<std::string>& families,
                   const FontHelper::Progress& progress) const;
    Outcome turnOnAll(const std::vector<IconTerminal>& terminals, const FontHelper::Progress& progress) const;
    std::vector<std::string> revert(const IconTerminal& terminal, ChangeKind kind) const;
    std::vector<std::string> turnOff(const IconTerminal& terminal, const std::vector<std::string>& families) const;
    std::vector<std::string> putBack(const IconTerminal& terminal) const;

    // The chosen terminal font.
    std::optional<std::string> chosenFont() const;
    TerminalFontReport fontReport(const IconTerminal& terminal) const;
    std::optional<std::string> currentFont(const IconTerminal& terminal) const;
    Outcome setFont(const std::optional<std::string>& family) const;
    std::vector<std::string> applyFont(const std::string& family, const IconTerminal& terminal) const;
    std::vector<std::string> revertFont(const IconTerminal& terminal) const;
    std::vector<std::string> applyChosenFont(const IconTerminal& terminal) const;
    static std::vector<std::string> fontList(const std::vector<std::string>& current, const std::string& leading,
                                             const std::optional<std::string>& dropping);
    std::string fontBlock(const std::string& family, NativeTerminal terminal,
                          const std::filesystem::path& config) const;

private:
    std::optional<std::string> iconFamily(std::vector<std::string> families, std::vector<std::string>& lines,
                                          const FontHelper::Progress& progress) const;
    std::vector<std::string> installSymbolsFont(std::vector<std::string>& lines,
                                                const FontHelper::Progress& progress) const;
    std::string alacrittyFamily(const std::string& current, std::vector<std::string>& families,
                                std::vector<std::string>& lines, const FontHelper::Progress& progress) const;
    const FontHelper& requireHelper() const;
    bool needsQuit(const IconTerminal& terminal) const;
};

// A family name that can go into a configuration: no control characters, which would
// add lines (and so directives) to a text configuration. Throws IconsError.
void checkFamilyName(std::string_view family);

} // namespace quillfen::icons
