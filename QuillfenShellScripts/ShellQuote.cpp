/*
 * Copies the text byte by byte between single quotes, so it's becomes 'it'\''s' and an empty text
 * becomes ''.
 */
#include "QuillfenShellScripts/ShellQuote.hpp"

namespace quillfen::shell::ShellQuote {

std::string quote(std::string_view text) {
    std::string result = "'";
    result.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    result += '\'';
    return result;
}

} // namespace quillfen::shell::ShellQuote
