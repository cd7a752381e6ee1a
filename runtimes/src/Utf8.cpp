/*
 * Decodes UTF-8 by hand and builds text helpers on that decoder: validation, lossy repair,
 * trimming and word splitting. next walks forward by one code point or one ill-formed piece, and
 * previous reuses it to step backwards. clip and dropIncompleteTail look at byte patterns alone,
 * and append does the reverse job of encoding. The views returned point into the caller's text,
 * which must outlive them.
 */
#include "runtimes/src/Utf8.hpp"

#include <cstdint>

namespace quillfen::runtimes::utf8 {

namespace {

using UChar32 = int32_t;

// Decodes the code point at i and advances i; negative for an ill-formed sequence, after
// which i has skipped its maximal subpart (the bytes that could still have begun one).
// Hand-written rather than ICU so that the installer starts without loading ICU.
UChar32 next(std::string_view s, int32_t& i) {
    auto byte = [&](int32_t k) { return static_cast<uint8_t>(s[static_cast<size_t>(k)]); };
    int32_t n = static_cast<int32_t>(s.size());
    // i must be below the size on entry: this byte is read before the bound check in the loop.
    uint8_t b = byte(i++);
    if (b < 0x80) {
        return b;
    }
    int need;
    UChar32 c;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        // Some leads narrow the second byte: E0 needs A0 or more, which rules out overlong forms,
        // and ED stops at 9F, which rules out the surrogates from U+D800.
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        lo = b == 0xF0 ? 0x90 : 0x80;
        // F4 8F BF BF is U+10FFFF, the highest code point.
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= n) {
            return -1;
        }
        uint8_t t = byte(i);
        if (t < lo || t > hi) {
            // The offending byte is not consumed, so the next call starts on it: E2 82 41 gives
            // one failure for two bytes, then the letter A.
            return -1;
        }
        lo = 0x80;
        hi = 0xBF;
        // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (t & 0x3F);
        ++i;
    }
    return c;
}

// The code point ending just before `end` (never before `start`); negative when ill-formed.
UChar32 previous(std::string_view s, int32_t start, int32_t& end) {
    int32_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<uint8_t>(s[static_cast<size_t>(begin)]) & 0xC0) == 0x80) {
        --begin;
    }
    int32_t i = begin;
    UChar32 c = next(s, i);
    // A decode that ends elsewhere means the last byte does not belong to it, as the 80 in 41 80;
    // just that one byte is stepped over.
    if (c < 0 || i != end) {
        end -= 1;
        return -1;
    }
    end = begin;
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

size_t sequenceLength(std::string_view bytes, size_t i) {
    int32_t end = static_cast<int32_t>(i);
    return next(bytes, end) < 0 ? 0 : static_cast<size_t>(end) - i;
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

std::string clip(std::string_view text, size_t most) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Testing at the start of the next character leaves a text of exactly `most`
            // characters uncut.
            if (chars == most) {
                return std::string(text.substr(0, i)) + "\u2026";
            }
            ++chars;
        }
    }
    return std::string(text);
}

bool isSpace(char32_t c) {
    // Unicode's White_Space property (a fixed, closed set).
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    int32_t i = 0;
    int32_t n = static_cast<int32_t>(text.size());
    while (i < n) {
        int32_t at = i;
        UChar32 c = next(text, i);
        if (c < 0 || !isSpace(static_cast<char32_t>(c))) {
            // next has already moved past this character, so go back to its first byte.
            i = at;
            break;
        }
    }
    int32_t end = n;
    // i is the floor for the backward scan, so text that is all whitespace ends as an empty view.
    while (end > i) {
        int32_t at = end;
        UChar32 c = previous(text, i, at);
        if (c < 0 || !isSpace(static_cast<char32_t>(c))) {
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
        // An ill-formed piece is not a space, so it stays part of the word around it.
        bool space = c >= 0 && isSpace(static_cast<char32_t>(c));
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
        if (c >= 0 && isSpace(static_cast<char32_t>(c))) {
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
        // For 61 E2 82 the lead E2 is found at back 2 but needs 3 bytes, so the result is just 61.
        // With AC added, back is 3 and nothing is cut.
        size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > back) {
            return bytes.substr(0, n - back);
        }
        break;
    }
    return bytes;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 2 and 2C, giving E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace quillfen::runtimes::utf8
