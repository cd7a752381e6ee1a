/*
 * Decodes, checks, repairs, trims, splits and escapes UTF-8 text. nextCodePoint is the one
 * decoder: validation, repair, white space handling and the walk behind containsControl and
 * escapeControl all step with it, and they rely on it moving the index by at least one byte even
 * when it reports an ill-formed sequence. Clipping, cutting an incomplete tail and the other
 * control filters look at single bytes instead. No state is kept between calls, and returned views
 * are slices of the caller's text, which must outlive them.
 */
#include "platform/Utf8.hpp"

#include <fmt/format.h>

namespace quillfen::platform {

namespace {

// The code point ending just before `end` (never before `start`), with end moved to
// its first byte; none when the bytes there do not end a well-formed sequence.
std::optional<char32_t> previousCodePoint(std::string_view text, size_t start, size_t& end) {
    size_t begin = end - 1;
    // Steps back over continuation bytes to a possible lead byte, covering at most four bytes, the
    // longest sequence. For "a" C2 A0 with end 3, begin goes from 2 to 1, and decoding there gives
    // U+00A0 and stops at 3.
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) {
        --begin;
    }
    size_t i = begin;
    auto c = nextCodePoint(text, i);
    // Decoding must finish exactly at end: C2 A0 A0 decodes from C2 but stops at 2 rather than 3,
    // so the stray last byte gives none and end stays put.
    if (!c || i != end) {
        return std::nullopt;
    }
    end = begin;
    return c;
}

// Walks text as code points; ill-formed sequences give U+FFFD and advance by their maximal subpart.
template <typename F>
void forEachCodePoint(std::string_view text, F&& f) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const auto c = nextCodePoint(text, i);
        f(c.value_or(0xFFFD), !c, start, i);
    }
}

// An ill-formed sequence gives false but still moves i, so the loops calling this come to an end.
bool isWhiteSpaceAt(std::string_view text, size_t& i) {
    auto c = nextCodePoint(text, i);
    return c && isWhiteSpace(*c);
}

} // namespace

std::optional<char32_t> nextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int need = 0;
    char32_t c = 0;
    unsigned char low = 0x80; // the range of the second byte, narrowed where it must be
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the refusal below, as
    // stray continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        c = lead & 0x0F;
        // After E0, a second byte below A0 would be an overlong form of a code point under U+0800;
        // after ED, one above 9F would give a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        c = lead & 0x07;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= text.size()) {
            return std::nullopt;
        }
        const auto next = static_cast<unsigned char>(text[i]);
        // The byte that does not fit stays unread: E2 82 41 fails with i at 41, which the next
        // call decodes as "A".
        if (next < low || next > high) {
            return std::nullopt;
        }
        low = 0x80;
        high = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (next & 0x3F);
        ++i;
    }
    return c;
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (!nextCodePoint(text, i)) {
            return false;
        }
    }
    return true;
}

size_t utf8SequenceLength(std::string_view text, size_t i) {
    size_t end = i;
    return nextCodePoint(text, end) ? end - i : 0;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string repairUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    // U+FFFD takes three bytes and may replace a single one, so the result can outgrow the input;
    // the extra room only saves a reallocation when there are few repairs.
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        if (nextCodePoint(text, i)) {
            out.append(text.substr(start, i - start));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

std::string_view withoutIncompleteTail(std::string_view text) {
    // Look back at most three bytes for the lead byte of a sequence that runs past the end.
    const size_t n = text.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(text[n - back]);
        if ((b & 0xC0) == 0x80) {
            continue; // continuation byte
        }
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // The lead byte promises more bytes than are left: "a" E2 82 needs 3 but has 2, so "a"
        // remains. With AC at the end, need equals back and the text stays whole.
        if (need > back) {
            return text.substr(0, n - back);
        }
        break;
    }
    return text;
}

std::string clippedUtf8(std::string_view text, size_t most) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A code point starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == most) {
            return std::string(text.substr(0, i)) + "\u2026";
        }
    }
    return std::string(text);
}

bool isWhiteSpace(char32_t c) {
    // A fixed, closed set.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmedWhiteSpace(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        if (!isWhiteSpaceAt(text, next)) {
            break;
        }
        start = next;
    }
    size_t end = text.size();
    // Stopping at start keeps the two scans from crossing, and gives previousCodePoint the
    // non-empty range it needs; a text of white space alone ends up empty.
    while (end > start) {
        size_t at = end;
        auto c = previousCodePoint(text, start, at);
        if (!c || !isWhiteSpace(*c)) {
            break;
        }
        end = at;
    }
    return text.substr(start, end - start);
}

std::vector<std::string_view> whiteSpaceWords(std::string_view text) {
    std::vector<std::string_view> out;
    std::optional<size_t> wordStart;
    size_t i = 0;
    while (i < text.size()) {
        // The offset is kept before decoding moves i, because a word ends where the white space
        // begins, not after it.
        const size_t at = i;
        if (isWhiteSpaceAt(text, i)) {
            if (wordStart) {
                out.push_back(text.substr(*wordStart, at - *wordStart));
                wordStart.reset();
            }
        } else if (!wordStart) {
            wordStart = at;
        }
    }
    if (wordStart) {
        out.push_back(text.substr(*wordStart));
    }
    return out;
}

bool containsWhiteSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (isWhiteSpaceAt(text, i)) {
            return true;
        }
    }
    return false;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string withoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                // Skips the second byte along with C2. Other characters that begin with C2, such
                // as the no-break space C2 A0, are kept.
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool containsControl(std::string_view text) {
    bool found = false;
    // Ill-formed bytes never count: a lone 85 is no control character here, while C2 85 is.
    forEachCodePoint(text, [&](char32_t c, bool illFormed, size_t, size_t) { found = found || (!illFormed && isControl(c)); });
    return found;
}

std::string escapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, bool illFormed, size_t start, size_t end) {
        if (illFormed || !isControl(c)) {
            out.append(text.substr(start, end - start));
            return;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        default:
            out += c < 0x80 ? fmt::format("\\x{:02X}", static_cast<unsigned>(c))
                            : fmt::format("\\u{{{:04X}}}", static_cast<unsigned>(c));
        }
    });
    return out;
}

std::string escapingControlCharacters(std::string_view text) {
    // The lambda captures nothing, so it converts to the plain function pointer the other overload
    // takes.
    return escapingControlCharacters(
        text, [](std::string& out, char32_t c) { out += fmt::format("\\u{{{:X}}}", static_cast<unsigned>(c)); });
}

std::string escapingControlCharacters(std::string_view text, void (*escape)(std::string& out, char32_t control)) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // C1 controls are U+0080...U+009F, encoded C2 80...C2 9F.
            escape(out, static_cast<unsigned char>(text[i + 1]));
            // The second byte passed to escape is already the code point, as C2 85 decodes to
            // 0x85; it is skipped here so that it isn't copied as well.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace quillfen::platform
