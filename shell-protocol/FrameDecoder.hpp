#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::protocol {

// Streaming decoder for one pipe: turns whatever bytes arrive into the field lists of
// complete frames. Noise, stray end bytes and frames cut off before their end byte are
// skipped; ill-formed UTF-8 is repaired. Feeding never fails.
class FrameDecoder {
public:
    static constexpr std::int64_t defaultMaxPending = 1'048'576;

    explicit FrameDecoder(std::int64_t maxPending = defaultMaxPending) : maxPending_(maxPending) {}

    // The field lists of every frame these bytes complete, in the order of their end bytes.
    std::vector<std::vector<std::string>> feed(std::string_view bytes);

    // The same frames, handed over one at a time as views that live only during the
    // call. Frames whose text is valid UTF-8 cost no allocation; this is the hub's path.
    using FrameVisitor = std::function<void(std::span<const std::string_view> fields)>;
    void feed(std::string_view bytes, const FrameVisitor& onFrame);

    // The unfinished tail kept since the last complete frame.
    const std::string& pending() const { return pending_; }
    std::int64_t maxPending() const { return maxPending_; }

private:
    template <class OnFrame>
    void feedFrames(std::string_view bytes, OnFrame&& onFrame);
    // Hands over the complete frames in data; returns how many leading bytes were consumed.
    template <class OnFrame>
    std::size_t scan(std::string_view data, OnFrame& onFrame);

    std::string pending_;
    std::int64_t maxPending_;
    std::vector<std::string_view> fields_;   // reused per frame
    std::vector<std::string> repaired_;      // storage for repaired fields
};

} // namespace quillfen::protocol
