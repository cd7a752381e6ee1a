#include "shell-protocol/FrameDecoder.hpp"

#include "platform/Text.hpp"
#include "shell-protocol/Frame.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfen::protocol {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// One forward pass that finds every reserved byte (16 bytes at a time where SSE2 is
// there) and remembers the last non-ASCII byte, so that frames of plain ASCII text
// skip UTF-8 validation. For each end byte the opener is the last start byte since the
// previous end byte, as the backward search would find it. Returns the consumed length:
// everything up to and including the last end byte.
template <class Emit>
std::size_t scanFrames(const char* base, std::size_t size, std::vector<std::string_view>& fields, Emit&& emit) {
    std::size_t consumed = 0;
    std::size_t open = none;
    std::size_t from = 0; // where the current field starts
    std::size_t lastHigh = none;
    auto boundary = [&](std::size_t pos) {
        if (static_cast<std::uint8_t>(base[pos]) == FrameByte::start) {
            open = pos;
            from = pos + 1;
            fields.clear();
            return;
        }
        if (open != none) {
            fields.emplace_back(base + from, pos - from);
            emit(lastHigh != none && lastHigh > open);
            open = none;
        }
        consumed = pos + 1; // a stray end byte is noise and consumed too
    };
    auto event = [&](std::size_t pos) {
        if (static_cast<std::uint8_t>(base[pos]) != FrameByte::separator) {
            boundary(pos);
        } else if (open != none) {
            fields.emplace_back(base + from, pos - from);
            from = pos + 1;
        }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i start = _mm_set1_epi8(static_cast<char>(FrameByte::start));
    const __m128i end = _mm_set1_epi8(static_cast<char>(FrameByte::end));
    const __m128i separator = _mm_set1_epi8(static_cast<char>(FrameByte::separator));
    // Separators are most of the reserved bytes: between two start or end bytes they are
    // taken in a tight loop, so the byte kind is not a branch per byte.
    auto separatorsIn = [&](unsigned mask, std::size_t at) {
        if (open == none) {
            return;
        }
        while (mask != 0) {
            std::size_t pos = at + static_cast<std::size_t>(__builtin_ctz(mask));
            fields.emplace_back(base + from, pos - from);
            from = pos + 1;
            mask &= mask - 1;
        }
    };
    for (; i + 16 <= size; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        auto separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, separator)));
        auto bounds = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, start), _mm_cmpeq_epi8(chunk, end))));
        if (high != 0) {
            // The highest one in the chunk: at worst a frame ending in this chunk is
            // validated although it is ASCII, never the other way round.
            lastHigh = i + 31 - static_cast<std::size_t>(__builtin_clz(high));
        }
        while (bounds != 0) {
            auto bit = static_cast<unsigned>(__builtin_ctz(bounds));
            unsigned below = (1u << bit) - 1;
            separatorsIn(separators & below, i);
            separators &= ~below;
            boundary(i + bit);
            bounds &= bounds - 1;
        }
        separatorsIn(separators, i);
    }
#endif
    for (; i < size; ++i) {
        auto b = static_cast<std::uint8_t>(base[i]);
        if (b & 0x80) {
            lastHigh = i;
        } else if (b >= FrameByte::start && b <= FrameByte::separator) {
            event(i);
        }
    }
    return consumed;
}

} // namespace

std::vector<std::vector<std::string>> FrameDecoder::feed(std::string_view bytes) {
    std::vector<std::vector<std::string>> result;
    feedFrames(bytes, [&](std::span<const std::string_view> fields) { result.emplace_back(fields.begin(), fields.end()); });
    return result;
}

void FrameDecoder::feed(std::string_view bytes, const FrameVisitor& onFrame) {
    feedFrames(bytes, onFrame);
}

template <class OnFrame>
void FrameDecoder::feedFrames(std::string_view bytes, OnFrame&& onFrame) {
    if (pending_.empty()) {
        // Common case: scan the caller's bytes in place and keep only the tail.
        std::size_t consumed = scan(bytes, onFrame);
        std::string_view tail = bytes.substr(consumed);
        if (static_cast<std::int64_t>(tail.size()) <= maxPending_) {
            pending_.assign(tail);
        }
        return;
    }
    pending_.append(bytes);
    std::size_t consumed = scan(pending_, onFrame);
    pending_.erase(0, consumed);
    if (static_cast<std::int64_t>(pending_.size()) > maxPending_) {
        pending_.clear();
        pending_.shrink_to_fit();
    }
}

template <class OnFrame>
std::size_t FrameDecoder::scan(std::string_view data, OnFrame& onFrame) {
    return scanFrames(data.data(), data.size(), fields_, [&](bool nonAscii) {
        if (nonAscii) {
            repaired_.clear();
            repaired_.reserve(fields_.size()); // views into it must not move
            for (auto& field : fields_) {
                if (!platform::isValidUtf8(field)) {
                    repaired_.push_back(platform::repairUtf8(field));
                    field = repaired_.back();
                }
            }
        }
        onFrame(std::span<const std::string_view>(fields_));
    });
}

} // namespace quillfen::protocol
