#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillfen::prompt {

// The values a theme can show ({name}) or test (a condition), in declaration order.
enum class ThemeVariable : std::uint8_t {
    dir, dirHead, dirTail, user, host, time, status, duration, jobs, venv, gitBranch,
    ok, error, ssh, root,
    gitStaged, gitUnstaged, gitAdded, gitModified, gitDeleted, gitRenamed, gitUntracked, gitConflicted,
    gitStashed, gitAhead, gitBehind, gitState, gitDirty,
    nodeVersion, pythonVersion, rustVersion, goVersion, rubyVersion, swiftVersion, javaVersion, phpVersion,
    denoVersion, bunVersion,
};

namespace themevariable {
std::span<const ThemeVariable> allCases();
std::string_view rawValue(ThemeVariable variable);
// Exact, case-sensitive.
std::optional<ThemeVariable> fromRawValue(std::string_view raw);
// "node" for node_version and the like; nothing for the others.
std::optional<std::string_view> language(ThemeVariable variable);
// The thirteen values that need the repository's status.
bool needsGitStatus(ThemeVariable variable);
// ok, error, ssh, root, git_dirty: tested, never shown.
bool isFlag(ThemeVariable variable);
// dir, dir_tail, user, host, time: a condition on them would always hold.
bool alwaysHasValue(ThemeVariable variable);
} // namespace themevariable

// A segment colour: the terminal's default or one of the eight standard names, a
// palette number, or "#rrggbb".
struct ThemeColor {
    enum class Case : std::uint8_t { named, indexed, rgb };
    Case kind = Case::named;
    std::string text;         // named: the name; rgb: "#rrggbb"
    std::uint8_t number = 0;  // indexed

    static ThemeColor named(std::string name) { return {Case::named, std::move(name), 0}; }
    static ThemeColor indexed(std::uint8_t n) { return {Case::indexed, {}, n}; }
    static ThemeColor rgb(std::string hex) { return {Case::rgb, std::move(hex), 0}; }

    static std::optional<ThemeColor> parse(std::string_view text);
    // SGR parameters, base 30 for a foreground and 40 for a background.
    std::string sgrParameters(int base) const;
    // The text a document and a zsh prompt escape take: the name, the number or "#rrggbb".
    std::string description() const;

    bool operator==(const ThemeColor&) const = default;
};

enum class GlyphLevel : std::uint8_t { ascii, unicode, nerd };
enum class GlyphChoice : std::uint8_t { automatic, ascii, unicode, nerd };

namespace glyphlevel {
constexpr std::array<GlyphLevel, 3> allCases{GlyphLevel::ascii, GlyphLevel::unicode, GlyphLevel::nerd};
std::string_view rawValue(GlyphLevel level);
std::optional<GlyphLevel> fromRawValue(std::string_view raw);
} // namespace glyphlevel

namespace glyphchoice {
constexpr std::array<GlyphChoice, 4> allCases{GlyphChoice::automatic, GlyphChoice::ascii, GlyphChoice::unicode,
                                              GlyphChoice::nerd};
std::string_view rawValue(GlyphChoice choice);
std::optional<GlyphChoice> fromRawValue(std::string_view raw);
// The level of the same name; nothing for auto.
std::optional<GlyphLevel> level(GlyphChoice choice);
} // namespace glyphchoice

// 1 to 40 characters, each an ASCII letter or digit, a space or one of % : . , / _ -
bool isTimeFormat(std::string_view text);
// The text holds a private-use glyph (U+E000-U+F8FF, or U+F0000 and above).
bool usesNerdGlyphs(std::string_view text);
// The text without its private-use glyphs and the one space after each.
std::string strippingNerdGlyphs(std::string_view text);

// Nerd Font code points and the Material Design code point drawing the same picture.
namespace NerdGlyphs {
bool hasMaterial(char32_t c);
std::string toMaterial(std::string_view text);
} // namespace NerdGlyphs

} // namespace quillfen::prompt
