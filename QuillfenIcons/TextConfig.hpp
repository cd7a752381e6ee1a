#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding and changing one setting in text configurations the user also edits by hand:
// Hyper's .hyper.js and Tabby's config.yaml; and the font lists that several terminals
// keep in one text setting. Nothing here parses the whole language of a file.
namespace quillfen::icons {

namespace HyperConfig {
struct Match {
    size_t begin = 0;        // the opening quote
    size_t end = 0;          // just after the closing quote
    size_t contentBegin = 0;
    size_t contentEnd = 0;
    char quote = '\'';
};
// The first unquoted property "key: <quoted literal>" anywhere in the text (comments too).
std::optional<Match> match(std::string_view key, std::string_view text);
// A backslash makes the next character literal and is dropped.
std::string unescape(std::string_view text);
// The literal replaced by a single-quoted one; throws IconsError when the key is missing.
std::string setting(std::string_view key, std::string_view value, std::string_view text);
} // namespace HyperConfig

namespace TabbyConfig {
struct KeyLine {
    size_t index = 0;
    std::string line;
    std::string indentation;
};
std::vector<std::string> lines(std::string_view text);
// The key's line directly inside the top-level "terminal:" section.
std::optional<KeyLine> terminalLine(std::string_view key, const std::vector<std::string>& lines);
std::optional<std::string> unquote(std::string_view text);
std::optional<std::string> value(std::string_view key, std::string_view text);
// With a value the key's line is written (inserted when missing); without one it is
// deleted. Throws IconsError for a one-line "terminal" section.
std::string setting(std::string_view key, const std::optional<std::string>& value, std::string_view text);
} // namespace TabbyConfig

// Font lists as style sheets write them: "Menlo, 'Fira Code', monospace".
std::vector<std::string> parseFontList(std::string_view text);
std::string unquoteFamily(std::string_view piece);
std::string formatFontList(const std::vector<std::string>& families);
bool containsFamily(std::string_view family, const std::vector<std::string>& families);
bool equalFamilies(std::string_view a, std::string_view b);
// Before the first generic family ("monospace" and the like), else at the end.
size_t insertionPosition(const std::vector<std::string>& families);
bool isGenericFamily(std::string_view family);

} // namespace quillfen::icons
