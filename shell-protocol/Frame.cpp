/*
 * Turns a list of text fields into the bytes of one frame, or throws a FrameError that says why
 * they cannot be framed.
 */
#include "shell-protocol/Frame.hpp"

#include <string_view>

namespace quillfen::protocol {

FrameError::FrameError(Case c, int index) : case_(c), fieldIndex_(index) {
    message_ = c == Case::empty ? "frame has no fields"
                                : "field " + std::to_string(index) + " holds a reserved frame byte";
}

const char* FrameError::what() const noexcept { return message_.c_str(); }

std::string Frame::encode() const {
    if (fields.empty()) {
        throw FrameError::empty();
    }
    // Start and end bytes, plus one separator per field, which is one too many: "K" and "ab"
    // reserve 7 bytes and fill 6.
    std::size_t size = 2;
    for (const auto& field : fields) {
        size += field.size() + 1;
    }
    std::string out;
    out.reserve(size);
    out.push_back(static_cast<char>(FrameByte::start));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out.push_back(static_cast<char>(FrameByte::separator));
        }
        for (char c : fields[i]) {
            auto b = static_cast<std::uint8_t>(c);
            // Runs before the field is appended; the index reported is the first offending field,
            // with the type letter as 0.
            if (b == FrameByte::start || b == FrameByte::end || b == FrameByte::separator) {
                throw FrameError::reservedByte(static_cast<int>(i));
            }
        }
        out.append(fields[i]);
    }
    out.push_back(static_cast<char>(FrameByte::end));
    return out;
}

} // namespace quillfen::protocol
