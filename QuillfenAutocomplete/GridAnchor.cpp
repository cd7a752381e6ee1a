#include "QuillfenAutocomplete/GridAnchor.hpp"

#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>
#include <utility>

namespace quillfen::autocomplete {

namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 11> wideRanges{{
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x20000, 0x3FFFD},
}};

bool isWideScalar(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) {
        return true;
    }
    return std::any_of(wideRanges.begin(), wideRanges.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::int64_t characterWidth(std::u32string_view character) {
    if (character.empty()) {
        return 0;
    }
    const char32_t first = character.front();
    if (first < 0x20 || first == 0x7F) {
        return 2; // shown as ^X
    }
    if (isWide(character)) {
        return 2;
    }
    const auto category = u_charType(static_cast<UChar32>(first));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
        return 0;
    }
    return 1;
}

// The number of lines and the last line of a text.
std::pair<std::size_t, std::string_view> lastLine(std::string_view text) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const auto feed = text.rfind('\n');
    return {lines, feed == std::string_view::npos ? text : text.substr(feed + 1)};
}

} // namespace

bool isWide(std::u32string_view character) { return std::any_of(character.begin(), character.end(), isWideScalar); }

std::int64_t displayWidth(std::string_view text) {
    std::int64_t width = 0;
    platform::forEachGrapheme(text, [&](std::u32string_view character) { width += characterWidth(character); });
    return width;
}

std::optional<protocol::GridCursor> GridAnchor::cursor(std::string_view currentLeft) const {
    const auto& size = report.size;
    if (report.row <= 0 || report.column <= 0 || size.lines <= 0 || size.columns <= 0) {
        return std::nullopt;
    }
    const auto [anchorLines, anchorLast] = lastLine(left);
    const auto [currentLines, currentLast] = lastLine(currentLeft);
    if (anchorLines != currentLines) {
        return std::nullopt;
    }
    // The report comes from the shell: refuse sizes whose cell index does not fit.
    std::int64_t cell = 0;
    if (__builtin_mul_overflow(report.row - 1, size.columns, &cell) ||
        __builtin_add_overflow(cell, report.column - 1, &cell)) {
        return std::nullopt;
    }
    const std::int64_t offset = cell - displayWidth(anchorLast) + displayWidth(currentLast);
    if (offset < 0) {
        return std::nullopt;
    }
    return protocol::GridCursor{
        .row = std::min(size.lines - 1, offset / size.columns),
        .column = offset % size.columns,
        .size = size,
    };
}

} // namespace quillfen::autocomplete
