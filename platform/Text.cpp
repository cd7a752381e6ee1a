#include "platform/Text.hpp"

#include <fmt/format.h>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quillfen::platform {
namespace {

// Walks text as code points; ill-formed sequences give U+FFFD and advance by their maximal subpart.
template <typename F>
void forEachCodePoint(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        f(c < 0 ? static_cast<char32_t>(0xFFFD) : static_cast<char32_t>(c), c < 0, start, i);
    }
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    it->setText(text);
    return it;
}

size_t codePointWidth(char32_t c) {
    if (c == 0 || isControl(c)) {
        return 0;
    }
    int category = u_charType(static_cast<UChar32>(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
        c == 0x200B || (c >= 0x1160 && c <= 0x11FF)) {
        return 0;
    }
    int width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) {
        return 2;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) {
        return 2;
    }
    return 1;
}

} // namespace

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string_view trimmedWhiteSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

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
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    icu::UnicodeString u = toUnicode(text);
    auto it = characterBreaks(u);
    if (!it) {
        return static_cast<size_t>(u.countChar32());
    }
    size_t count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
        ++count;
    }
    return count;
}

std::string graphemePrefix(std::string_view text, size_t n) {
    if (n == 0 || text.empty()) {
        return {};
    }
    icu::UnicodeString u = toUnicode(text);
    auto it = characterBreaks(u);
    int32_t end = u.length();
    if (it) {
        size_t count = 0;
        for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
            if (++count == n) {
                end = p;
                break;
            }
        }
    }
    std::string out;
    u.tempSubString(0, end).toUTF8String(out);
    return out;
}

namespace {

// Calls visit(u, start, end) for each grapheme cluster of text; a text ICU cannot cut is
// one cluster.
template <typename Visit> void forEachClusterRange(std::string_view text, Visit&& visit) {
    if (text.empty()) {
        return;
    }
    icu::UnicodeString u = toUnicode(text);
    auto it = characterBreaks(u);
    if (!it) {
        visit(u, 0, u.length());
        return;
    }
    int32_t start = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
        visit(u, start, p);
        start = p;
    }
}

} // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> result;
    forEachClusterRange(text, [&](const icu::UnicodeString& u, int32_t start, int32_t end) {
        std::string cluster;
        u.tempSubString(start, end - start).toUTF8String(cluster);
        result.push_back(std::move(cluster));
    });
    return result;
}

void forEachGrapheme(std::string_view text, const std::function<void(std::u32string_view)>& visit) {
    std::u32string cluster;
    forEachClusterRange(text, [&](const icu::UnicodeString& u, int32_t start, int32_t end) {
        cluster.clear();
        for (int32_t i = start; i < end;) {
            UChar32 c = u.char32At(i);
            cluster.push_back(static_cast<char32_t>(c));
            i += U16_LENGTH(c);
        }
        visit(cluster);
    });
}

size_t displayWidth(std::string_view text) {
    size_t total = 0;
    forEachClusterRange(text, [&](const icu::UnicodeString& u, int32_t start, int32_t end) {
        size_t cluster = 0;
        bool emojiStyle = false;
        for (int32_t i = start; i < end;) {
            UChar32 c = u.char32At(i);
            if (c == 0xFE0F) {
                emojiStyle = true;
            }
            cluster = std::max(cluster, codePointWidth(static_cast<char32_t>(c)));
            i += U16_LENGTH(c);
        }
        total += emojiStyle ? std::max<size_t>(cluster, 2) : cluster;
    });
    return total;
}

std::string repairUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    forEachCodePoint(text, [&](char32_t, bool illFormed, int32_t start, int32_t end) {
        if (illFormed) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        }
    });
    return out;
}

bool containsControl(std::string_view text) {
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, bool illFormed, int32_t, int32_t) { found = found || (!illFormed && isControl(c)); });
    return found;
}

std::string escapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, bool illFormed, int32_t start, int32_t end) {
        if (illFormed || !isControl(c)) {
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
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

} // namespace quillfen::platform
