#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quillfen::runtimes::edit {

// "line L, column C" of a byte offset, both from 1, the column counted in characters.
inline std::string describePosition(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace quillfen::runtimes::edit
