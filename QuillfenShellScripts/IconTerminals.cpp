/*
 * Keeps a set of strings in a text file, one on each line. The set is sorted and free of
 * duplicates, so equal sets give equal bytes, and writing can skip a file that already matches.
 * Reading accepts more kinds of newline than writing produces. An identifier must not contain a
 * newline, or it would come back as two.
 */
#include "QuillfenShellScripts/IconTerminals.hpp"

#include "QuillfenShellScripts/PrivateFile.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::shell::IconTerminals {

namespace {

// Length of the newline sequence at i, or 0: LF, CR, CR LF, VT, FF, NEL, LS, PS.
size_t newlineAt(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    if (c == '\n' || c == '\v' || c == '\f') {
        return 1;
    }
    // The text is known to be valid UTF-8 here, so 0xC2 and 0xE2 can only begin a character and
    // never match in the middle of one.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        return 2;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

} // namespace

std::set<std::string> read(const std::filesystem::path& url) {
    std::string text;
    try {
        text = readFileBytes(url);
    } catch (const std::exception&) {
        return {};
    }
    if (!platform::isValidUtf8(text)) {
        return {};
    }
    std::set<std::string> result;
    size_t begin = 0;
    for (size_t i = 0; i < text.size();) {
        if (size_t length = newlineAt(text, i)) {
            if (i > begin) {
                result.insert(text.substr(begin, i - begin));
            }
            i += length;
            begin = i;
        } else {
            ++i;
        }
    }
    // A last line without a newline is added here: "a\r\nb" stores "a" in the loop, moves begin to
    // 3 and leaves "b".
    if (begin < text.size()) {
        result.insert(text.substr(begin));
    }
    return result;
}

bool write(const std::set<std::string>& identifiers, const std::filesystem::path& url) {
    // std::set orders by bytes, which for UTF-8 is code-point order.
    std::string content;
    for (const std::string& identifier : identifiers) {
        content += identifier;
        content += '\n';
    }
    // An unreadable or missing file falls through to the write, so even an empty set creates its
    // file.
    try {
        if (readFileBytes(url) == content) {
            return false;
        }
    } catch (const std::exception&) {
    }
    PrivateFile::write(content, url);
    return true;
}

} // namespace quillfen::shell::IconTerminals
