/*
 * Reads UTF-8 text by scalar and by visible character. nextScalar is the decoder, which
 * startsWithWhiteSpace uses for its first scalar before asking ICU; characterCount handles ASCII
 * itself and leaves other text to the platform's grapheme count.
 */
#include "QuillfenCompletion/EngineText.hpp"

#include <unicode/uchar.h>

#include "platform/Desktop/Text.hpp"

namespace quillfen::completion::text {

// pos must be below s.size(). Malformed input gives U+FFFD and moves pos by one byte, so loops
// always advance. For C3 A9, 3 shifted by 6 plus 0x29 gives U+00E9.
char32_t nextScalar(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(length) > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0,
    // below the 0x800 that three bytes require.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(length);
    return c;
}

void appendScalar(std::string& out, char32_t c) { platform::appendUtf8(out, c); }

bool startsWithWhiteSpace(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    std::size_t pos = 0;
    return u_isUWhiteSpace(static_cast<UChar32>(nextScalar(s, pos)));
}

bool isAscii(std::string_view s) {
    for (char ch : s) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::size_t characterCount(std::string_view s) {
    if (isAscii(s)) {
        // CR LF is the only ASCII pair that forms one cluster.
        std::size_t n = s.size();
        // "a\r\nb" has 4 bytes and counts as 3.
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i - 1] == '\r' && s[i] == '\n') {
                --n;
            }
        }
        return n;
    }
    return platform::graphemeCount(s);
}

} // namespace quillfen::completion::text
