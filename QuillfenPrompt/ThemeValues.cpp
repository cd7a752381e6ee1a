/*
 * Defines the vocabulary of theme text: value names, colours, glyph levels and choices, and the
 * handling of icon glyphs. Value names sit in a table indexed by the enum, and several predicates
 * compare enum positions, so the two orders must agree. Colours are normalised when parsed and
 * become SGR parameters on output. The glyph functions share one walk that hands over each scalar
 * with its original bytes, so text they do not change is copied as it was.
 */
#include "QuillfenPrompt/ThemeValues.hpp"

#include <algorithm>
#include <charconv>
#include <unicode/utf8.h>
#include <unordered_map>

namespace quillfen::prompt {

namespace {

// Each name sits at its enumerator's number, and the predicates below rely on contiguous groups:
// ok to root, git_staged to git_dirty, and the language versions from node_version to the end. A
// new value must go into its group here and in the enum alike. The size is spelled out, so a list
// that is too short still compiles and leaves empty names.
constexpr std::array<std::string_view, 38> rawNames{
    "dir", "dir_head", "dir_tail", "user", "host", "time", "status", "duration", "jobs", "venv", "git_branch",
    "ok", "error", "ssh", "root",
    "git_staged", "git_unstaged", "git_added", "git_modified", "git_deleted", "git_renamed", "git_untracked",
    "git_conflicted", "git_stashed", "git_ahead", "git_behind", "git_state", "git_dirty",
    "node_version", "python_version", "rust_version", "go_version", "ruby_version", "swift_version",
    "java_version", "php_version", "deno_version", "bun_version",
};

constexpr auto makeAllCases() {
    std::array<ThemeVariable, rawNames.size()> cases{};
    for (size_t i = 0; i < cases.size(); ++i) {
        // The cast needs enumerators numbered from 0 without gaps.
        cases[i] = static_cast<ThemeVariable>(i);
    }
    return cases;
}
constexpr auto allVariables = makeAllCases();

// The order is that of the SGR colour codes: sgrParameters adds the index to its base, so red, at
// index 1, becomes 31 for a base of 30.
constexpr std::array<std::string_view, 8> colorNames{"black", "red", "green", "yellow",
                                                     "blue", "magenta", "cyan", "white"};

// Calls f(code point, is private use) for each scalar; ill-formed bytes count as U+FFFD.
template <typename F>
void forEachScalar(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the sequence it read and sets c negative for ill-formed input. The
        // callback still receives the original bytes, so a copy keeps them unchanged.
        U8_NEXT(s, i, length, c);
        f(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
}

// Covers the private use area of the basic plane and everything from U+F0000 up, where planes 15
// and 16 are private use as well.
bool isPrivateUseGlyph(char32_t c) { return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000; }

void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    // A code point that has no UTF-8 form adds nothing to the output.
    if (!error) {
        out.append(buffer, static_cast<size_t>(length));
    }
}

// Keys lie in the basic plane and targets in plane 15, so no target is itself a key and converting
// twice gives the same text as converting once. The mapping cannot be reversed, because several
// keys share a target: U+E0A0, U+F418, U+E725 and U+F126 all lead to U+F062C.
const std::unordered_map<char32_t, char32_t>& materialTable() {
    // Built once; C++ guarantees a thread-safe first initialisation.
    static const std::unordered_map<char32_t, char32_t> table{
        {0xF101, 0xF013E}, {0xF105, 0xF0142}, {0xF054, 0xF0142}, {0xF061, 0xF0054}, {0xF0E7, 0xF140B},
        {0xF135, 0xF14DE}, {0xF120, 0xF018D}, {0xF09B, 0xF02A4}, {0xE73C, 0xF0320}, {0xE626, 0xF07D3},
        {0xE755, 0xF06E5}, {0xE791, 0xF0D2D}, {0xF1D3, 0xF02A2}, {0xE0A0, 0xF062C}, {0xF418, 0xF062C},
        {0xE725, 0xF062C}, {0xF126, 0xF062C}, {0xF07B, 0xF024B}, {0xF07C, 0xF0770}, {0xE718, 0xF0399},
        {0xE7A8, 0xF1617}, {0xE627, 0xF07D3}, {0xE739, 0xF0D2D}, {0xE738, 0xF0B37}, {0xE73D, 0xF031F},
        {0xF179, 0xF0035}, {0xF17C, 0xF033D}, {0xF005, 0xF04CE}, {0xF004, 0xF02D1}, {0xF013, 0xF0493},
        {0xF0C3, 0xF0093}, {0xF188, 0xF00E4}, {0xF1B2, 0xF01A6}, {0xF1B0, 0xF03E9}, {0xF0F4, 0xF0176},
    };
    return table;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        // Only ASCII letters change, whatever the locale; other bytes pass through.
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

// Capitals are not accepted, so text has to go through lowered first, as ThemeColor::parse does.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::optional<std::uint8_t> paletteNumber(std::string_view text) {
    // One leading plus is allowed, so "+7" and "007" both give 7, while "+", "-1" and "256" give
    // nothing. A number too large for unsigned is refused through the error code of from_chars.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// A single bad digit makes the whole byte 0. "ff" gives 15 * 16 + 15 = 255.
int hexByte(std::string_view two) {
    int value = 0;
    for (char c : two) {
        if (!isHex(c)) {
            return 0;
        }
        value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

} // namespace

namespace themevariable {

std::span<const ThemeVariable> allCases() { return allVariables; }

std::string_view rawValue(ThemeVariable variable) { return rawNames[static_cast<size_t>(variable)]; }

std::optional<ThemeVariable> fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < rawNames.size(); ++i) {
        if (rawNames[i] == raw) {
            return static_cast<ThemeVariable>(i);
        }
    }
    return std::nullopt;
}

// Values from node_version on are language versions; the rest have no language. Cutting the suffix
// turns "node_version" into "node".
std::optional<std::string_view> language(ThemeVariable variable) {
    if (variable < ThemeVariable::nodeVersion) {
        return std::nullopt;
    }
    std::string_view raw = rawValue(variable);
    return raw.substr(0, raw.size() - std::string_view("_version").size());
}

// git_branch stands before this range in the table, so showing the branch alone does not ask for
// the status.
bool needsGitStatus(ThemeVariable variable) {
    return variable >= ThemeVariable::gitStaged && variable <= ThemeVariable::gitDirty;
}

// git_dirty stands apart from the other flags because it also belongs to the git status range.
bool isFlag(ThemeVariable variable) {
    return (variable >= ThemeVariable::ok && variable <= ThemeVariable::root) || variable == ThemeVariable::gitDirty;
}

bool alwaysHasValue(ThemeVariable variable) {
    switch (variable) {
    case ThemeVariable::dir:
    case ThemeVariable::dirTail:
    case ThemeVariable::user:
    case ThemeVariable::host:
    case ThemeVariable::time:
        return true;
    // A newly added value counts as possibly empty until it is listed above.
    default:
        return false;
    }
}

} // namespace themevariable

std::optional<ThemeColor> ThemeColor::parse(std::string_view input) {
    const std::string text = lowered(input);
    if (text == "default") {
        return named(text);
    }
    for (size_t i = 0; i < colorNames.size(); ++i) {
        if (text == colorNames[i]) {
            return named(text);
        }
        if (text.starts_with("bright-") && text.substr(7) == colorNames[i]) {
            // Bright names are stored as palette numbers 8 to 15, so "bright-red" gives 8 + 1 = 9
            // and equals the colour written "9".
            return indexed(static_cast<std::uint8_t>(8 + i));
        }
    }
    if (auto n = paletteNumber(text)) {
        return indexed(*n);
    }
    // Only the full form of # and six digits passes; a short form such as "#fff" is refused. The
    // text is lowercase by now, so capital digits in the input are fine.
    if (text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), isHex)) {
        return rgb(text);
    }
    return std::nullopt;
}

std::string ThemeColor::sgrParameters(int base) const {
    switch (kind) {
    case Case::named: {
        auto it = std::find(colorNames.begin(), colorNames.end(), text);
        // A name outside the table, which includes "default", gets offset 9, the SGR code for the
        // default colour: 39 for a base of 30.
        return std::to_string(base + (it == colorNames.end() ? 9 : static_cast<int>(it - colorNames.begin())));
    }
    case Case::indexed:
        // Palette numbers use the shortest form. With a base of 30, 3 gives "33", 9 gives 30 + 60
        // + 1 = "91" and 200 gives "38;5;200".
        if (number < 8) {
            return std::to_string(base + number);
        }
        if (number < 16) {
            return std::to_string(base + 60 + (number - 8));
        }
        return std::to_string(base + 8) + ";5;" + std::to_string(number);
    case Case::rgb: {
        // A text of the wrong length gives black instead of reading past its end. With a base of
        // 30, "#ff8000" gives "38;2;255;128;0".
        const bool wellFormed = text.size() == 7;
        auto channel = [&](size_t at) { return wellFormed ? hexByte(std::string_view(text).substr(at, 2)) : 0; };
        return std::to_string(base + 8) + ";2;" + std::to_string(channel(1)) + ";" + std::to_string(channel(3)) +
               ";" + std::to_string(channel(5));
    }
    }
    return {};
}

// The result can be parsed again to an equal colour, though "bright-red" comes back as "9".
std::string ThemeColor::description() const { return kind == Case::indexed ? std::to_string(number) : text; }

namespace glyphlevel {
std::string_view rawValue(GlyphLevel level) {
    switch (level) {
    case GlyphLevel::ascii:
        return "ascii";
    case GlyphLevel::unicode:
        return "unicode";
    case GlyphLevel::nerd:
        return "nerd";
    }
    // Reached only for a number outside the enumerators.
    return "ascii";
}
std::optional<GlyphLevel> fromRawValue(std::string_view raw) {
    for (GlyphLevel level : allCases) {
        if (rawValue(level) == raw) {
            return level;
        }
    }
    return std::nullopt;
}
} // namespace glyphlevel

namespace glyphchoice {
std::string_view rawValue(GlyphChoice choice) {
    if (choice == GlyphChoice::automatic) {
        return "auto";
    }
    // The dereference holds because automatic, the one choice without a level, has returned above.
    // Another choice without a level would need its own branch there.
    return glyphlevel::rawValue(*level(choice));
}
std::optional<GlyphChoice> fromRawValue(std::string_view raw) {
    for (GlyphChoice choice : allCases) {
        if (rawValue(choice) == raw) {
            return choice;
        }
    }
    return std::nullopt;
}
std::optional<GlyphLevel> level(GlyphChoice choice) {
    switch (choice) {
    case GlyphChoice::automatic:
        return std::nullopt;
    case GlyphChoice::ascii:
        return GlyphLevel::ascii;
    case GlyphChoice::unicode:
        return GlyphLevel::unicode;
    case GlyphChoice::nerd:
        return GlyphLevel::nerd;
    }
    return std::nullopt;
}
} // namespace glyphchoice

// The list of allowed characters leaves out quotes, backslashes, dollar signs and line breaks.
// "%H:%M" passes; an empty text or one over 40 bytes does not.
bool isTimeFormat(std::string_view text) {
    static constexpr std::string_view punctuation = "%:.,/_- ";
    return !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.find(c) != std::string_view::npos;
    });
}

bool usesNerdGlyphs(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](char32_t c, std::string_view) { found = found || isPrivateUseGlyph(c); });
    return found;
}

// A dropped glyph takes one following space with it, so an icon before or between words leaves no
// gap: with X as a glyph, "X main" gives "main" and "a X b" gives "a b". A second space after the
// glyph is kept.
std::string strippingNerdGlyphs(std::string_view text) {
    std::string out;
    bool afterDropped = false;
    bool lastDropped = false;
    forEachScalar(text, [&](char32_t c, std::string_view bytes) {
        if (isPrivateUseGlyph(c)) {
            afterDropped = lastDropped = true;
            return;
        }
        lastDropped = false;
        if (c == U' ' && afterDropped) {
            afterDropped = false;
            return;
        }
        afterDropped = false;
        out += bytes;
    });
    // When the text ends in a glyph, the space before it goes too, so "main X" gives "main". For
    // "X X" the output is already empty, hence the check before back.
    if (lastDropped && !out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

namespace NerdGlyphs {


bool hasMaterial(char32_t c) { return materialTable().contains(c); }

std::string toMaterial(std::string_view text) {
    std::string out;
    forEachScalar(text, [&](char32_t c, std::string_view bytes) {
        auto it = materialTable().find(c);
        if (it == materialTable().end()) {
            out += bytes;
        } else {
            // Replacements take four bytes in UTF-8 where the keys take three, so the result can
            // be longer than the input.
            appendUtf8(out, it->second);
        }
    });
    return out;
}

} // namespace NerdGlyphs

} // namespace quillfen::prompt
