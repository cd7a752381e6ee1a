#include "shell-protocol/FrameDecoder.hpp"

#include "platform/Text.hpp"
#include "shell-protocol/Frame.hpp"

#include <cstring>

namespace quillfen::protocol {
namespace {

bool isAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t acc = 0;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        acc |= word;
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        acc |= static_cast<unsigned char>(*p++);
        --n;
    }
    return (acc & 0x8080808080808080ULL) == 0;
}

} // namespace

std::vector<std::vector<std::string>> FrameDecoder::feed(std::string_view bytes) {
    std::vector<std::vector<std::string>> result;
    feed(bytes, [&](std::span<const std::string_view> fields) {
        result.emplace_back(fields.begin(), fields.end());
    });
    return result;
}

void FrameDecoder::feed(std::string_view bytes, const FrameVisitor& onFrame) {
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

std::size_t FrameDecoder::scan(std::string_view data, const FrameVisitor& onFrame) {
    const char* base = data.data();
    std::size_t size = data.size();
    std::size_t s = 0;
    while (s < size) {
        auto* endByte = static_cast<const char*>(std::memchr(base + s, FrameByte::end, size - s));
        if (!endByte) {
            break;
        }
        std::size_t t = static_cast<std::size_t>(endByte - base);
        const void* open = t > s ? ::memrchr(base + s, FrameByte::start, t - s) : nullptr;
        if (!open) {
            s = t + 1; // noise up to and including a stray end byte
            continue;
        }
        std::size_t k = static_cast<std::size_t>(static_cast<const char*>(open) - base);
        std::string_view body(base + k + 1, t - k - 1);

        fields_.clear();
        std::size_t from = 0;
        for (;;) {
            auto* sep = static_cast<const char*>(std::memchr(body.data() + from, FrameByte::separator, body.size() - from));
            if (!sep) {
                fields_.push_back(body.substr(from));
                break;
            }
            std::size_t at = static_cast<std::size_t>(sep - body.data());
            fields_.push_back(body.substr(from, at - from));
            from = at + 1;
        }
        if (!isAscii(body)) {
            repaired_.clear();
            repaired_.reserve(fields_.size());
            for (auto& field : fields_) {
                if (!platform::isValidUtf8(field)) {
                    repaired_.push_back(platform::repairUtf8(field));
                    field = repaired_.back();
                }
            }
        }
        onFrame(fields_);
        s = t + 1;
    }
    return s;
}

} // namespace quillfen::protocol
