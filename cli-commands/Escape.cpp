/*
 * Escapes outside text one line at a time, so that its line breaks survive while control
 * characters inside a line are written out.
 */
#include "cli-commands/Escape.hpp"

#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::cli {

namespace {

template <class Line>
std::string byLine(std::string_view text, Line&& line) {
    const auto pieces = platform::splitLines(text);
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        out += i == 0 ? "" : "\n";
        out += line(pieces[i]);
    }
    return out;
}

} // namespace

std::string escapingControlCharactersByLine(std::string_view text) {
    return byLine(text, [](std::string_view line) { return escapingControlCharacters(line); });
}

std::string messageForTerminal(std::string_view text) {
    return byLine(text, [](std::string_view line) {
        return platform::clippedUtf8(escapingControlCharacters(line), messageLineLimit);
    });
}

} // namespace quillfen::cli
