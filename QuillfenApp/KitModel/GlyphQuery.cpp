#include "QuillfenApp/KitModel/GlyphQuery.hpp"

#include <unicode/uchar.h>

#include "QuillfenSettings/Values.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::kit {

namespace {

// Space separators and the tab; not the line and paragraph breaks.
bool isBlank(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

} // namespace

std::string normalisedGlyphQuery(std::string_view query) {
    size_t begin = query.size();
    size_t end = 0;
    for (size_t i = 0; i < query.size();) {
        const size_t at = i;
        const auto c = platform::nextCodePoint(query, i);
        if (!c || !isBlank(*c)) {
            begin = std::min(begin, at);
            end = i;
        }
    }
    return begin < end ? settings::lowerCased(query.substr(begin, end - begin)) : std::string();
}

} // namespace quillfen::kit
