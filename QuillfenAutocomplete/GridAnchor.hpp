#pragma once
#include "shell-protocol/ShellRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::autocomplete {

// A shell's last grid report that matched an edit, with that edit's left text: the
// cursor cell for a later left text of the same line is the report's cell moved by the
// columns typed or deleted since.
struct GridAnchor {
    protocol::GridReport report;
    std::string left;

    // Absent when the report is unusable, a line was added or removed since, or the
    // cursor would lie before the grid.
    std::optional<protocol::GridCursor> cursor(std::string_view currentLeft) const;
};

// Terminal columns a text takes, character by character.
std::int64_t displayWidth(std::string_view text);
// Whether a character (its code points) takes two columns.
bool isWide(std::u32string_view character);

} // namespace quillfen::autocomplete
