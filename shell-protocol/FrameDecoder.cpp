#include "shell-protocol/FrameDecoder.hpp"

#include "platform/Desktop/Text.hpp"
#include "shell-protocol/Frame.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfen::protocol {
namespace {

constexpr std::size_t block = 64;

struct BlockMasks {
    std::uint64_t reserved = 0; // 0x1D, 0x1E or 0x1F
    std::uint64_t high = 0;     // non-ASCII
};

#if defined(__SSE2__)
BlockMasks masksOf(const char* at) {
    // The reserved bytes are the range 0x1D..0x1F: exactly the bytes a clamp to it keeps.
    const __m128i low = _mm_set1_epi8(static_cast<char>(FrameByte::start));
    const __m128i top = _mm_set1_epi8(static_cast<char>(FrameByte::separator));
    auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))); };
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        __m128i clamped = _mm_max_epu8(_mm_min_epu8(chunk, top), low);
        masks.reserved |= bits(_mm_cmpeq_epi8(clamped, chunk)) << (16 * part);
        masks.high |= bits(chunk) << (16 * part);
    }
    return masks;
}
#else
BlockMasks masksOf(const char* at) {
    BlockMasks masks;
    for (std::size_t k = 0; k < block; ++k) {
        auto b = static_cast<std::uint8_t>(at[k]);
        std::uint64_t bit = std::uint64_t{1} << k;
        masks.reserved |= (b >= FrameByte::start && b <= FrameByte::separator) ? bit : 0;
        masks.high |= (b & 0x80) ? bit : 0;
    }
    return masks;
}
#endif

// One forward pass, 64 bytes at a time. Every reserved byte closes the text since the
// one before it, so each one stores a view unconditionally; only start and end bytes
// branch. For each end byte the opener is the last start byte since the previous end
// byte, as a backward search would find it. A block holding a non-ASCII byte has the
// frames ending in it validated as UTF-8. Returns the consumed length: everything up
// to and including the last end byte.
template <class Emit>
std::size_t scanFrames(const char* base, std::size_t size, std::vector<std::string_view>& views, Emit&& emit) {
    const char* consumed = base;
    const char* from = base;           // where the current field starts
    const char* openAt = nullptr;      // the open frame's start byte, if one is open
    const char* lastHigh = nullptr;    // the last non-ASCII byte seen
    std::size_t count = 0;             // fields of the open frame so far
    char padded[block];
    for (std::size_t i = 0; i < size; i += block) {
        const char* blockStart = base + i;
        const char* at = blockStart;
        if (size - i < block) {
            // Zero bytes are neither reserved nor high, so padding cannot add events.
            std::memset(padded, 0, block);
            std::memcpy(padded, blockStart, size - i);
            at = padded;
        }
        BlockMasks masks = masksOf(at);
        if (masks.high != 0) {
            lastHigh = blockStart + (63 - std::countl_zero(masks.high));
        }
        if (views.size() < count + block) {
            views.resize(std::max(views.size() * 2, count + block));
        }
        std::string_view* const first = views.data();
        std::string_view* out = first + count;
        for (std::uint64_t rest = masks.reserved; rest != 0; rest &= rest - 1) {
            const char* p = blockStart + std::countr_zero(rest);
            *out++ = std::string_view(from, static_cast<std::size_t>(p - from));
            from = p + 1;
            if (static_cast<std::uint8_t>(*p) != FrameByte::separator) [[unlikely]] {
                if (static_cast<std::uint8_t>(*p) == FrameByte::start) {
                    openAt = p;
                } else {
                    if (openAt != nullptr) {
                        emit(std::span<std::string_view>(first, out), lastHigh != nullptr && lastHigh > openAt);
                        openAt = nullptr;
                    }
                    consumed = p + 1; // a stray end byte is noise and consumed too
                }
                out = first;
            }
        }
        // Text outside a frame is not kept.
        count = openAt != nullptr ? static_cast<std::size_t>(out - first) : 0;
    }
    return static_cast<std::size_t>(consumed - base);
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
    if (!pending_.empty()) {
        // Only the bytes up to the first end byte can finish the kept tail; the rest is
        // scanned in place, as nothing stays open across an end byte.
        const void* endByte = std::memchr(bytes.data(), FrameByte::end, bytes.size());
        if (endByte == nullptr) {
            pending_.append(bytes);
            if (static_cast<std::int64_t>(pending_.size()) > maxPending_) {
                pending_.clear();
                pending_.shrink_to_fit();
            }
            return;
        }
        std::size_t head = static_cast<std::size_t>(static_cast<const char*>(endByte) - bytes.data()) + 1;
        pending_.append(bytes.substr(0, head));
        scan(pending_, onFrame); // consumes all of it: it ends with an end byte
        pending_.clear();
        if (pending_.capacity() > static_cast<std::size_t>(std::max<std::int64_t>(maxPending_, 0))) {
            pending_.shrink_to_fit();
        }
        bytes.remove_prefix(head);
    }
    // Scan the caller's bytes in place and keep only the tail.
    std::size_t consumed = scan(bytes, onFrame);
    std::string_view tail = bytes.substr(consumed);
    if (static_cast<std::int64_t>(tail.size()) <= maxPending_) {
        pending_.assign(tail);
    }
}

template <class OnFrame>
std::size_t FrameDecoder::scan(std::string_view data, OnFrame& onFrame) {
    return scanFrames(data.data(), data.size(), views_, [&](std::span<std::string_view> fields, bool nonAscii) {
        if (nonAscii) {
            repaired_.clear();
            repaired_.reserve(fields.size()); // views into it must not move
            for (auto& field : fields) {
                if (!platform::isValidUtf8(field)) {
                    repaired_.push_back(platform::repairUtf8(field));
                    field = repaired_.back();
                }
            }
        }
        onFrame(std::span<const std::string_view>(fields));
    });
}

} // namespace quillfen::protocol
