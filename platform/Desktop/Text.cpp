/*
 * Counts, cuts and measures UTF-8 text by grapheme cluster, with ICU finding the boundaries. The
 * text is converted to UTF-16 first, so the offsets passed around here are UTF-16 code units, and
 * strings handed out are converted back. Counting and cutting into a list have a shortcut for pure
 * ASCII, which must agree with ICU's clusters. If no break iterator can be made, a coarser answer
 * is given instead of an error.
 */
#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quillfen::platform {
namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The iterator keeps referring to text, so the string must outlive it and stay unchanged. The root
// locale makes the boundaries independent of the user's language. Null means ICU failed, and
// callers check for it.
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
    // Tested before the width lookup because a mark can be wide as well: U+3099 is a non-spacing
    // mark of East Asian width W and must add nothing. 0x1160 to 0x11FF are Hangul vowels and
    // finals, which join the leading consonant's cell.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
        c == 0x200B || (c >= 0x1160 && c <= 0x11FF)) {
        return 0;
    }
    int width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) {
        return 2;
    }
    // Regional indicators are not East Asian wide, so a flag gets its two columns here.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) {
        return 2;
    }
    return 1;
}

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

size_t graphemeCount(std::string_view text) {
    // ASCII, which most command lines are, breaks after every character but the CR of
    // CR LF: counted without setting up a break iterator, which costs more than the count.
    if (ascii(text)) {
        size_t pairs = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            pairs += text[i - 1] == '\r' && text[i] == '\n';
        }
        return text.size() - pairs;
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
    // Stays at the full length when there are fewer than n clusters: "abc" with n = 10 comes back
    // whole.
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
    // The iterator starts at boundary 0 and next() gives the end of a cluster, so the previous end
    // is kept as the start.
    int32_t start = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
        visit(u, start, p);
        start = p;
    }
}

} // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> result;
    // As in graphemeCount: a popup row cuts its name on every keystroke.
    if (ascii(text)) {
        result.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            result.emplace_back(text.substr(i, length));
            // Together with the loop's ++i this steps over both bytes of CR LF.
            i += length - 1;
        }
        return result;
    }
    forEachClusterRange(text, [&](const icu::UnicodeString& u, int32_t start, int32_t end) {
        std::string cluster;
        u.tempSubString(start, end - start).toUTF8String(cluster);
        result.push_back(std::move(cluster));
    });
    return result;
}

void forEachGrapheme(std::string_view text, const std::function<void(std::u32string_view)>& visit) {
    // One buffer is reused for all clusters, so the view given to visit holds only until visit
    // returns.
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
            // The widest code point sets the width, not the sum: thumbs up (2) with a skin tone
            // (2) takes 2 columns.
            cluster = std::max(cluster, codePointWidth(static_cast<char32_t>(c)));
            i += U16_LENGTH(c);
        }
        // U+FE0F has no width itself but asks for emoji style: U+2764 alone takes 1 column,
        // followed by U+FE0F it takes 2.
        total += emojiStyle ? std::max<size_t>(cluster, 2) : cluster;
    });
    return total;
}

} // namespace quillfen::platform
