#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
    // Borrows the callable for the call only: no allocation and no copy per feed.
    class FrameVisitor {
    public:
        template <class F>
            requires std::is_invocable_v<F&, std::span<const std::string_view>> &&
                     (!std::is_same_v<std::remove_cvref_t<F>, FrameVisitor>)
        FrameVisitor(F&& f) // NOLINT: converts from any callable, like std::function
            : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
              call_([](void* object, std::span<const std::string_view> fields) {
                  (*static_cast<std::remove_reference_t<F>*>(object))(fields);
              }) {}
        void operator()(std::span<const std::string_view> fields) const { call_(object_, fields); }

    private:
        void* object_;
        void (*call_)(void*, std::span<const std::string_view>);
    };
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
    std::vector<std::string_view> views_;    // reused: the fields of the frames being scanned
    std::vector<std::string> repaired_;      // storage for repaired fields
};

} // namespace quillfen::protocol
