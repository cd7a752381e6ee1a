#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen::platform {
class UserPaths;
}

namespace quillfen::icons {

// The font xterm draws with, as its X resources choose it.
struct XTermFont {
    // A face for fontconfig (xterm's faceName, with renderFont not off): xterm then falls
    // back to other installed fonts for a glyph the face lacks.
    std::optional<std::string> face;
    // Otherwise the X core fonts xterm tries, in order; the first that opens is used.
    // A core font has no fallback.
    std::vector<std::string> coreFonts;
    bool operator==(const XTermFont&) const = default;

    // From resource texts in the X resource format, later ones overriding earlier ones
    // (xterm's application defaults first, then the user's), and whether the locale is
    // UTF-8 (xterm then tries its utf8Fonts.font first).
    static XTermFont fromResources(const std::vector<std::string>& databases, bool utf8);
};

// Which code points an X core font has: one flag per code point asked about; none when
// no font of that name opens.
using CoreFontGlyphs =
    std::function<std::optional<std::vector<bool>>(const std::string& name, const std::vector<char32_t>& codePoints)>;

// The terminals whose font has no glyph for some symbol of the plain (unicode) prompt:
// their shells load the letters-only prompt. Only xterm is judged: the other terminals
// draw through fontconfig and fall back to any installed font that has the glyph.
namespace AsciiTerminals {

// The symbols beyond ASCII that the plain prompt files show (their first line, which
// names the theme, aside), each once, in order.
std::vector<char32_t> promptSymbols(const platform::UserPaths& paths);

// Whether xterm with this font draws every code point. With a face: each code point is in
// some installed font. With core fonts: the first that opens has them all; none opening
// draws nothing.
bool xtermDraws(const XTermFont& font, const std::vector<char32_t>& codePoints, const CoreFontGlyphs& coreGlyphs,
                const std::function<bool(char32_t)>& anyFontHas);

// The lines of the ascii-terminals file for xterm (its process name).
std::vector<std::string> xtermLines();

// Whether the terminal of the process (the nearest ancestor up to the parent of its
// session's leader, as the shell integration looks) is among the file's lines.
bool listsTerminalOf(const std::set<std::string>& lines, int pid, const std::string& proc = "/proc");

// Works the list out on the X display of the environment and writes the ascii-terminals
// file; true when the file changed. Leaves the file as it is (false) when there is no
// display to ask.
bool refresh(const platform::UserPaths& paths);

} // namespace AsciiTerminals

} // namespace quillfen::icons
