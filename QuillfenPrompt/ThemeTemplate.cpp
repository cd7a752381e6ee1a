/*
 * Splits theme text into literal and value pieces in one left-to-right pass shared by both entry
 * points. They differ only at a fault: the strict reading throws with the text's path, the lenient
 * one keeps a stray brace or drops an unknown name and carries on. Literal characters gather in a
 * buffer that is emptied before each value and at the end, so neighbouring literals form one
 * piece.
 */
#include "QuillfenPrompt/ThemeTemplate.hpp"

#include "QuillfenPrompt/Theme.hpp"
#include "platform/Desktop/Text.hpp"

#include <optional>

namespace quillfen::prompt::ThemeTemplate {

namespace {

enum class Reading { strict, lenient };

// One walk for both readings over the text's characters (grapheme clusters).
std::vector<Piece> read(std::string_view text, const std::string& path, Reading reading) {
    const std::vector<std::string> chars = platform::graphemes(text);
    std::vector<Piece> result;
    std::string pending;
    auto flush = [&] {
        if (!pending.empty()) {
            result.push_back(Piece::literal(std::move(pending)));
            pending.clear();
        }
    };
    auto singleBrace = [&] {
        throw ThemeError(path + ": a single { or } (write {{ or }} for a brace, {name} for a value)");
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        const bool doubled = i + 1 < chars.size() && chars[i + 1] == c;
        // Doubled braces are tested before single ones. "{{{dir}}}" therefore reads as a literal
        // "{", the value dir and a literal "}".
        if ((c == "{" || c == "}") && doubled) {
            pending += c;
            ++i;
        } else if (c == "{") {
            size_t close = i + 1;
            while (close < chars.size() && chars[close] != "}") {
                ++close;
            }
            if (close == chars.size()) {
                if (reading == Reading::strict) {
                    singleBrace();
                }
                pending += c;
                continue;
            }
            std::string name;
            for (size_t k = i + 1; k < close; ++k) {
                name += chars[k];
            }
            auto variable = themevariable::fromRawValue(name);
            // Flags such as ssh are known names but have no text to show, so the strict reading
            // refuses them too.
            if (reading == Reading::strict && (!variable || themevariable::isFlag(*variable))) {
                throw ThemeError(path + ": unknown value {" + platform::graphemePrefix(name, 40) + "}");
            }
            // A dropped name does not flush the buffer: leniently, "a{nope}b" becomes the single
            // literal "ab".
            if (variable) {
                flush();
                result.push_back(Piece::value(*variable));
            }
            i = close;
        } else if (c == "}") {
            if (reading == Reading::strict) {
                singleBrace();
            }
            pending += c;
        } else {
            pending += c;
        }
    }
    flush();
    return result;
}

} // namespace

std::vector<Piece> parse(std::string_view text, const std::string& path) { return read(text, path, Reading::strict); }

std::vector<Piece> pieces(std::string_view text) { return read(text, {}, Reading::lenient); }

} // namespace quillfen::prompt::ThemeTemplate
