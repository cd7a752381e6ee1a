#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <fmt/format.h>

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

// The reading position of a hand-written parser, failing with its own SyntaxError that
// says where.
template <typename SyntaxError> class TextCursor {
protected:
    explicit TextCursor(std::string_view text) : text_(text) {}

    [[noreturn]] void fail(std::string_view what) const { failAt(what, pos_); }
    [[noreturn]] void failAt(std::string_view what, size_t at) const {
        throw SyntaxError(fmt::format("{} at {}", what, describePosition(text_, at)));
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace quillfen::runtimes::edit
