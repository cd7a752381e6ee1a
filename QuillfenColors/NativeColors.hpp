#pragma once
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::colors {

// The terminals that keep colours in their own configuration, in the order every walk
// over them uses.
using NativeTerminal = settings::NativeTerminal;

namespace nativeterminal {
const std::array<NativeTerminal, 4>& allCases();
// "ghostty", "kitty", "wezterm", "alacritty": the word of colors.json and of reports.
std::string_view rawValue(NativeTerminal terminal);
std::optional<NativeTerminal> fromRawValue(std::string_view word);
} // namespace nativeterminal

// One terminal's own colour set-up: colour files beside its configuration and a marked
// block in the configuration that loads them. The user's lines are never changed.
class NativeColors {
public:
    // The clock dates the backups of the configuration.
    NativeColors(NativeTerminal terminal, platform::UserPaths paths,
                 std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());

    NativeTerminal terminal() const { return terminal_; }
    const platform::UserPaths& paths() const { return paths_; }

    // The first existing candidate, else where a new configuration goes.
    std::filesystem::path configFile() const;
    std::vector<std::filesystem::path> colorFiles() const;
    // The configuration exists, or the program is on PATH, or it has a desktop entry.
    bool isInstalled() const;

    // Writes the colour files and the block; returns the hint on what the terminal does
    // next. Throws ColorError for a configuration it must not change, or a file error.
    std::string write(const ColorScheme& main, const std::optional<ColorScheme>& light,
                      ColorScheme::Appearance appearance) const;
    // What a removal did: whether a file changed, and the backup made of the config
    // when it was rewritten (a config left empty is deleted without one).
    struct Removal {
        bool changed = false;
        std::optional<std::filesystem::path> backup;
        explicit operator bool() const { return changed; }
    };
    // Takes the block and the colour files out, and the terminal's config folder when
    // that leaves it empty. Throws ColorError for a configuration that is not UTF-8
    // (nothing changes then).
    Removal remove() const;
    // Colour files are there, or the configuration holds a whole block.
    bool isSetUp() const;
    // Asks the user's own kitty processes that read this configuration to read it again;
    // others do that by themselves or from their menu. Never fails.
    void reload() const;

    static const std::string& weztermTemplate();

    struct ReturnStatement {
        std::string name;
        size_t position = 0; // where the return line starts
    };
    // The last code line of a Lua text when it returns a plain variable.
    static std::optional<ReturnStatement> returnStatement(std::string_view lua);
    struct AlacrittyImport {
        std::optional<size_t> place; // where the block goes; none: at the end
        std::string body;            // the lines that import colorFile
    };
    // The import of the colour file, placed as the TOML editor places a new key in the
    // "general" table (made when there is none). Throws ColorError for a configuration
    // that is not TOML, sets colours itself or already imports.
    static AlacrittyImport alacrittyImport(std::string_view toml, const std::filesystem::path& path,
                                           const std::filesystem::path& colorFile);

    // The colour file texts, one per terminal format.
    static std::string ghosttyTheme(const ColorScheme& scheme);
    static std::string kittyColors(const ColorScheme& scheme);
    static std::string weztermColors(const ColorScheme& scheme);
    static std::string alacrittyColors(const ColorScheme& scheme);
    static std::string quotedColorList(std::span<const RGB> colors);

    // Ghostty's identifier, the name of its Application Support folder.
    static constexpr std::string_view ghosttyIdentifier = "com.mitchellh.ghostty";

private:
    struct Edit;
    std::string editConfiguration(const std::string& text, bool exists, const ColorScheme& main,
                                  const std::optional<ColorScheme>& light, const ColorScheme& single,
                                  std::vector<std::filesystem::path>& stale) const;

    NativeTerminal terminal_;
    platform::UserPaths paths_;
    std::shared_ptr<const platform::Clock> clock_;
};

} // namespace quillfen::colors
