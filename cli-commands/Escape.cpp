#include "cli-commands/Escape.hpp"

#include <fmt/format.h>

namespace quillfen::cli {

std::string escapingControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:X}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1 controls are U+0080...U+009F, encoded C2 80...C2 9F.
            out += fmt::format("\\u{{{:X}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

template <class Line>
std::string byLine(std::string_view text, Line&& line) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        out += line(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        out += '\n';
        start = end + 1;
    }
}

// The first `limit` code points of the text, with "…" when it had more.
std::string cut(std::string_view text, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            continue; // a continuation byte belongs to the code point before
        }
        if (count++ == limit) {
            return std::string(text.substr(0, i)) + "\u2026";
        }
    }
    return std::string(text);
}

} // namespace

std::string escapingControlCharactersByLine(std::string_view text) {
    return byLine(text, [](std::string_view line) { return escapingControlCharacters(line); });
}

std::string messageForTerminal(std::string_view text) {
    return byLine(text, [](std::string_view line) { return cut(escapingControlCharacters(line), messageLineLimit); });
}

} // namespace quillfen::cli
