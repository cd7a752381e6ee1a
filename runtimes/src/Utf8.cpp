#include "runtimes/src/Utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillfen::runtimes::utf8 {

namespace {

// Decodes the code point at i; advances i. Negative for an ill-formed sequence.
UChar32 next(std::string_view s, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c;
}

} // namespace

bool isValid(std::string_view bytes) {
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        if (next(bytes, i) < 0) {
            return false;
        }
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        int32_t start = i;
        if (next(bytes, i) < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(start, i - start));
        }
    }
    return out;
}

bool isSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string_view trim(std::string_view text) {
    int32_t i = 0;
    int32_t n = static_cast<int32_t>(text.size());
    while (i < n) {
        int32_t at = i;
        UChar32 c = next(text, i);
        if (c < 0 || !isSpace(c)) {
            i = at;
            break;
        }
    }
    int32_t end = n;
    while (end > i) {
        int32_t at = end;
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), i, at, c);
        if (c < 0 || !isSpace(c)) {
            break;
        }
        end = at;
    }
    return text.substr(i, end - i);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t wordStart = -1;
    while (i < n) {
        int32_t at = i;
        UChar32 c = next(text, i);
        bool space = c >= 0 && isSpace(c);
        if (space) {
            if (wordStart >= 0) {
                out.push_back(text.substr(wordStart, at - wordStart));
                wordStart = -1;
            }
        } else if (wordStart < 0) {
            wordStart = at;
        }
    }
    if (wordStart >= 0) {
        out.push_back(text.substr(wordStart));
    }
    return out;
}

bool hasSpace(std::string_view text) {
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size())) {
        UChar32 c = next(text, i);
        if (c >= 0 && isSpace(c)) {
            return true;
        }
    }
    return false;
}

std::string_view dropIncompleteTail(std::string_view bytes) {
    // Look back at most three bytes for the lead byte of a sequence that runs past the end.
    size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80) {
            continue; // continuation byte
        }
        size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) {
            return bytes.substr(0, n - back);
        }
        break;
    }
    return bytes;
}

} // namespace quillfen::runtimes::utf8
