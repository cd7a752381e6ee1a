#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace quillfen::protocol {

// The three bytes that frame the shell protocol; no field may contain them.
namespace FrameByte {
inline constexpr std::uint8_t start = 0x1D;
inline constexpr std::uint8_t separator = 0x1F;
inline constexpr std::uint8_t end = 0x1E;
} // namespace FrameByte

class FrameError : public std::exception {
public:
    enum class Case { reservedByte, empty };

    static FrameError reservedByte(int fieldIndex) { return FrameError(Case::reservedByte, fieldIndex); }
    static FrameError empty() { return FrameError(Case::empty, 0); }

    Case kind() const { return case_; }
    // Position of the first field holding a reserved byte (reservedByte only).
    int fieldIndex() const { return fieldIndex_; }
    const char* what() const noexcept override;
    bool operator==(const FrameError& other) const {
        return case_ == other.case_ && fieldIndex_ == other.fieldIndex_;
    }

private:
    FrameError(Case c, int index);
    Case case_;
    int fieldIndex_;
    std::string message_;
};

// One message on the wire: its text fields, the type letter first.
struct Frame {
    std::vector<std::string> fields;

    // 0x1D, the fields joined by 0x1F, 0x1E. Throws FrameError; never partial output.
    std::string encode() const;

    bool operator==(const Frame&) const = default;
};

} // namespace quillfen::protocol

template <>
struct std::hash<quillfen::protocol::Frame> {
    std::size_t operator()(const quillfen::protocol::Frame& frame) const noexcept {
        std::size_t h = frame.fields.size();
        for (const auto& field : frame.fields) {
            h ^= std::hash<std::string>{}(field) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};
