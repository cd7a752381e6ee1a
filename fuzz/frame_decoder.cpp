// Feeds arbitrary bytes to FrameDecoder in arbitrary pieces and decodes every frame as
// a shell message, checking what must hold for any input.
#include "platform/Desktop/Text.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "shell-protocol/ShellMessage.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace quillfen::protocol;

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The decoding rules written out plainly: for each end byte the last start byte before
// it (since the previous end byte) opens the frame; no opener makes it noise.
std::vector<std::vector<std::string>> reference(std::string_view data) {
    std::vector<std::vector<std::string>> out;
    std::size_t s = 0;
    for (;;) {
        std::size_t t = data.find('\x1E', s);
        if (t == std::string_view::npos) {
            return out;
        }
        std::size_t k = t > s ? data.substr(s, t - s).rfind('\x1D') : std::string_view::npos;
        if (k != std::string_view::npos) {
            std::string_view body = data.substr(s + k + 1, t - (s + k + 1));
            std::vector<std::string> fields;
            std::size_t from = 0;
            for (;;) {
                std::size_t sep = body.find('\x1F', from);
                fields.push_back(quillfen::platform::repairUtf8(body.substr(from, sep - from)));
                if (sep == std::string_view::npos) {
                    break;
                }
                from = sep + 1;
            }
            out.push_back(std::move(fields));
        }
        s = t + 1;
    }
}

void decodeMessage(const std::vector<std::string>& fields) {
    try {
        ShellMessage message(fields);
        (void)message.kind();
    } catch (const MessageError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the piece size, so frames are split at every position.
    std::size_t piece = 1 + data[0] % 17;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    FrameDecoder whole;
    auto expected = whole.feed(input);
    check(expected == reference(input));

    FrameDecoder pieces;
    std::vector<std::vector<std::string>> got;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        for (auto& fields : pieces.feed(input.substr(at, piece))) {
            got.push_back(std::move(fields));
        }
    }
    // Inputs stay far below the tail limit, so splitting changes nothing.
    check(got == expected);
    check(pieces.pending() == whole.pending());

    for (const auto& fields : expected) {
        check(!fields.empty());
        for (const auto& field : fields) {
            check(quillfen::platform::isValidUtf8(field));
        }
        // Decoded fields never hold a reserved byte, so they frame again and decode
        // back to themselves.
        std::string wire = Frame{fields}.encode();
        FrameDecoder again;
        auto round = again.feed(wire);
        check(round.size() == 1 && round[0] == fields && again.pending().empty());
        decodeMessage(fields);
    }

    // A small limit must hold after every feed.
    FrameDecoder small(8);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        for (auto& fields : small.feed(input.substr(at, piece))) {
            decodeMessage(fields);
        }
        check(small.pending().size() <= 8);
    }
    return 0;
}
