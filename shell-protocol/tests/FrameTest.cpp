/*
 * Checks the frame format in both directions: fields encoded to exact wire bytes, and wire bytes
 * decoded back to fields. Encoding is tested against literal bytes first, so that later decoder
 * tests can build their input with Frame::encode. The decoder keeps state between feeds, so its
 * tests look at both the frames each feed returns and the bytes left pending. Long and oddly
 * aligned inputs, cut into pieces of many sizes, must give the same frames as a single feed.
 */
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace quillfen::protocol;
using Fields = std::vector<std::string>;
using FieldLists = std::vector<Fields>;

namespace {

// Builds wire text from numeric byte values, which keeps reserved and non-ASCII bytes readable in
// the tables. The cast lets values above 0x7F, such as 0xC3, become the matching char.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

} // namespace

TEST(Frame, ReservedBytesHaveTheirValues) {
    EXPECT_EQ(FrameByte::start, 0x1D);
    EXPECT_EQ(FrameByte::separator, 0x1F);
    EXPECT_EQ(FrameByte::end, 0x1E);
}

TEST(Frame, EncodesToWireBytes) {
    struct Case {
        Fields fields;
        std::string wire;
    };
    // N fields take N-1 separators: {"X"} has none, and {"", ""} is start, separator, end. One
    // empty field is therefore just start and end, which leaves no distinct encoding for a frame
    // without fields.
    const std::vector<Case> cases{
        {{"K", "tab", "7"}, bytes({0x1D, 0x4B, 0x1F, 0x74, 0x61, 0x62, 0x1F, 0x37, 0x1E})},
        {{"X"}, bytes({0x1D, 0x58, 0x1E})},
        {{""}, bytes({0x1D, 0x1E})},
        {{"", ""}, bytes({0x1D, 0x1F, 0x1E})},
        {{"F", "\xC3\xA9"}, bytes({0x1D, 0x46, 0x1F, 0xC3, 0xA9, 0x1E})},
        {{"F", "\xFF"}, bytes({0x1D, 0x46, 0x1F, 0xFF, 0x1E})}, // any other byte is content
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Frame{c.fields}.encode(), c.wire);
    }
}

// Refusing reserved bytes keeps the format unambiguous, since there is no escape for them: a
// separator inside a field would decode as two fields.
TEST(Frame, EncodingRefusesReservedBytesAndEmptyFrames) {
    struct Case {
        Fields fields;
        FrameError error;
    };
    // The index counts from 0 and includes the type word, so the bad byte in {"E", "x", "y\x1D"}
    // is reported at 2. Literals such as "a\x1F" "b" are split because a hex escape takes in every
    // hex digit after it, and b is one.
    const std::vector<Case> cases{
        {{}, FrameError::empty()},
        {{"E", "a\x1F" "b"}, FrameError::reservedByte(1)},
        {{"E", "x", "y\x1D"}, FrameError::reservedByte(2)},
        {{"\x1E"}, FrameError::reservedByte(0)},
        {{"R", "ok", "a\x1D", "b\x1E"}, FrameError::reservedByte(2)}, // the first such field
    };
    for (const auto& c : cases) {
        try {
            Frame{c.fields}.encode();
            ADD_FAILURE() << "no error for " << c.fields.size() << " fields";
        } catch (const FrameError& error) {
            EXPECT_EQ(error, c.error);
            // Compared separately, so the index is checked through its accessor as well as through
            // equality.
            EXPECT_EQ(error.fieldIndex(), c.error.fieldIndex());
        }
    }
}

TEST(Frame, EqualityAndHashFollowTheFields) {
    // Three frames go in and two remain, because the equal pair must hash alike and compare equal.
    std::unordered_set<Frame> set{Frame{{"K", "tab"}}, Frame{{"K", "tab"}}, Frame{{"K", "up"}}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ((Frame{{"a", "b"}}), (Frame{{"a", "b"}}));
    EXPECT_NE((Frame{{"a", "b"}}), (Frame{{"a"}}));
}

TEST(FrameDecoder, DecodesFedBytes) {
    struct Case {
        std::string name;
        // Results of earlier feeds are overwritten, so a row with several feeds shows what the
        // final piece alone completes.
        std::vector<std::string> feeds; // fed in order; the last feed's result is checked
        FieldLists frames;
        std::string pending;
    };
    // A start byte always begins afresh: in 1D 45 1D 4B 1E the unfinished "E" is dropped and "K"
    // is decoded. Bytes outside a frame are skipped, though those after the last end byte stay
    // pending, as "ab" does. Ill-formed UTF-8 is replaced by U+FFFD (EF BF BD): FF FE gives two of
    // them, while the cut-off sequence E2 82 counts as one unit and gives one.
    const std::vector<Case> cases{
        {"unfinished frame waits", {bytes({0x1D, 0x48, 0x1F, 0x31})}, {}, bytes({0x1D, 0x48, 0x1F, 0x31})},
        {"second piece completes it", {bytes({0x1D, 0x48, 0x1F, 0x31}), bytes({0x32, 0x1E})}, {{"H", "12"}}, ""},
        {"noise before a frame", {bytes({0x78, 0x79, 0x7A, 0x1D, 0x58, 0x1E})}, {{"X"}}, ""},
        {"frame that lost its end", {bytes({0x1D, 0x45, 0x1D, 0x4B, 0x1E})}, {{"K"}}, ""},
        {"one empty field", {bytes({0x1D, 0x1E})}, {{""}}, ""},
        {"two empty fields", {bytes({0x1D, 0x1F, 0x1E})}, {{"", ""}}, ""},
        {"lone end byte", {bytes({0x1E})}, {}, ""},
        {"ill-formed UTF-8", {bytes({0x1D, 0x46, 0x1F, 0xFF, 0xFE, 0x1E})}, {{"F", "\xEF\xBF\xBD\xEF\xBF\xBD"}}, ""},
        {"maximal subparts", {bytes({0x1D, 0x46, 0x1F, 0x61, 0xE2, 0x82, 0x62, 0x1E})}, {{"F", "a\xEF\xBF\xBD" "b"}}, ""},
        {"valid UTF-8 kept", {bytes({0x1D, 0x46, 0x1F, 0xC3, 0xA9, 0x1E})}, {{"F", "\xC3\xA9"}}, ""},
        {"two frames and half a third",
         {bytes({0x1D, 0x58, 0x1E, 0x1D, 0x4E, 0x1F, 0x61, 0x1E, 0x1D, 0x50, 0x1F})},
         {{"X"}, {"N", "a"}},
         bytes({0x1D, 0x50, 0x1F})},
        {"stray end then frame", {bytes({0x61, 0x1E, 0x1D, 0x58, 0x1E})}, {{"X"}}, ""},
        {"noise after the last end stays", {bytes({0x1D, 0x58, 0x1E, 0x61, 0x62})}, {{"X"}}, "ab"},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        FieldLists last;
        for (const auto& feed : c.feeds) {
            last = decoder.feed(feed);
        }
        EXPECT_EQ(last, c.frames) << c.name;
        EXPECT_EQ(decoder.pending(), c.pending) << c.name;
    }
}

TEST(FrameDecoder, ByteByByteGivesTheSameFramesAsOneFeed) {
    // Mixes the cases where state must survive between feeds: an empty field, noise between
    // frames, and a lone start with "E" that the next start byte abandons.
    std::string wire = Frame{{"E", "7", "start", "main", "git co", "", "1.25"}}.encode() + "noise" +
                       Frame{{"K", "tab", "9"}}.encode() + bytes({0x1D, 0x45}) + Frame{{"X"}}.encode();
    FrameDecoder whole, pieces;
    auto expected = whole.feed(wire);
    FieldLists got;
    for (char c : wire) {
        // Most of these feeds return nothing; a frame appears with the feed that brings its end
        // byte.
        for (auto& frame : pieces.feed(std::string_view(&c, 1))) {
            got.push_back(frame);
        }
    }
    EXPECT_EQ(got, expected);
    // The comparison above would pass if both decoders were wrong in the same way, so the result
    // is also pinned to literal fields.
    EXPECT_EQ(expected, (FieldLists{{"E", "7", "start", "main", "git co", "", "1.25"}, {"K", "tab", "9"}, {"X"}}));
}

TEST(FrameDecoder, TailLimit) {
    // The limit counts pending bytes including the start byte, which is why the two tails below
    // hold limit - 1 and limit letters after it.
    constexpr std::int64_t limit = FrameDecoder::defaultMaxPending;
    EXPECT_EQ(limit, 1'048'576);

    // Exactly the limit stays pending, across one or several feeds.
    for (bool split : {false, true}) {
        FrameDecoder decoder;
        EXPECT_EQ(decoder.maxPending(), limit);
        std::string tail = "\x1D" + std::string(limit - 1, 'a');
        if (split) {
            // The first 1000 bytes wait, then the other 1,047,576 arrive, so the limit has to be
            // measured over the joined tail and not per feed.
            decoder.feed(tail.substr(0, 1000));
            decoder.feed(tail.substr(1000));
        } else {
            decoder.feed(tail);
        }
        EXPECT_EQ(static_cast<std::int64_t>(decoder.pending().size()), limit);
        // and it can still complete
        EXPECT_EQ(decoder.feed("\x1E").size(), 1u);
    }
    // One byte more empties it; the end byte that follows closes nothing and the
    // next complete frame decodes normally.
    for (bool split : {false, true}) {
        FrameDecoder decoder;
        std::string tail = "\x1D" + std::string(limit, 'a');
        if (split) {
            decoder.feed(tail.substr(0, 5));
            decoder.feed(tail.substr(5));
        } else {
            decoder.feed(tail);
        }
        EXPECT_TRUE(decoder.pending().empty());
        // The start byte went with the dropped tail, so these bytes are noise to the decoder and
        // the end byte has no frame to close.
        EXPECT_TRUE(decoder.feed("bbb\x1E").empty());
        EXPECT_EQ(decoder.feed(Frame{{"X"}}.encode()), (FieldLists{{"X"}}));
    }
    // A smaller limit of the caller's choosing.
    FrameDecoder small(4);
    // Start byte plus "abc" makes exactly 4 bytes and stays; the "d" makes 5 and empties the tail.
    // The literal is split because a, b and c are hex digits and would join the escape.
    small.feed("\x1D" "abc");
    EXPECT_EQ(small.pending().size(), 4u);
    small.feed("d");
    EXPECT_TRUE(small.pending().empty());
}

// The visitor overload hands out views instead of returning strings, and must apply the same UTF-8
// repair: the FF byte arrives as U+FFFD.
TEST(FrameDecoder, VisitorFormSeesTheSameFrames) {
    std::string wire = Frame{{"Q", "3", "/repo", "", "git"}}.encode() + bytes({0x1D, 0x46, 0x1F, 0xFF, 0x1E});
    FrameDecoder decoder;
    FieldLists got;
    // Copied into owning strings inside the callback, since the views do not own their text.
    decoder.feed(wire, [&](std::span<const std::string_view> fields) { got.emplace_back(fields.begin(), fields.end()); });
    EXPECT_EQ(got, (FieldLists{{"Q", "3", "/repo", "", "git"}, {"F", "\xEF\xBF\xBD"}}));
}

TEST(FrameDecoder, FramesAtEveryOffsetOfALongBuffer) {
    // Frames and noise placed at every alignment, with non-ASCII text before, inside and
    // after frames, so every position within a scan block is exercised.
    for (std::size_t shift = 0; shift < 40; ++shift) {
        // Growing the noise by one byte each round moves everything after it, so the frame bytes
        // meet new offsets from shift 0 to 39.
        std::string noise(shift, 'n');
        if (shift % 3 == 1) {
            noise += "\xC3\xA9\xFF"; // non-ASCII noise right before a frame
        }
        Fields ascii{"E", std::to_string(shift), "start", std::string(shift, 'x'), "", "tail"};
        // The varying lengths, with the last field cycling through 0 to 6, shift the second
        // frame's separators independently of the first frame's.
        Fields accented{"F", std::string(shift, 'y') + "\xC3\xA9", std::string(shift % 7, 'z')};
        // Loose separators, 0 to 4 of them, lie between the first two frames and must be ignored.
        // The third frame carries an FF byte, which the expected list below holds as U+FFFD, and
        // the final start byte with "cut" is never closed and so must remain pending.
        std::string wire = noise + Frame{ascii}.encode() + std::string(shift % 5, '\x1F') + Frame{accented}.encode() +
                           "\x1D" "F\x1F" + std::string(shift, 'w') + "\xFF\x1E" + Frame{{"X"}}.encode() + "\x1D" "cut";
        FrameDecoder decoder;
        auto frames = decoder.feed(wire);
        FieldLists expected{ascii, accented, {"F", std::string(shift, 'w') + "\xEF\xBF\xBD"}, {"X"}};
        EXPECT_EQ(frames, expected) << "shift " << shift;
        EXPECT_EQ(decoder.pending(), "\x1D" "cut") << "shift " << shift;
    }
}

TEST(FrameDecoder, LongFramesAcrossBlocksAndPieces) {
    // A frame of hundreds of fields spans many scan blocks and outgrows any first guess
    // at the field list; separators outside frames must not leak into the next frame.
    Fields many;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 9, so 30 of the 300 fields are empty and the text comes to 1350
        // bytes.
        many.push_back(std::string(static_cast<std::size_t>(i % 10), static_cast<char>('a' + i % 26)));
    }
    // Non-ASCII text at the very end of the long frame checks that UTF-8 handling reaches its last
    // field. With it, the 299 separators and the two frame bytes, the frame takes 1653 bytes.
    many.back() += "\xC3\xA9";
    // The separators before and between frames must add no fields. The "open" frame gathers 101
    // separators and is then abandoned at the next start byte, so the closing "X" has to come out
    // as a single field.
    std::string wire = std::string(200, '\x1F') + Frame{many}.encode() + std::string(70, '\x1F') +
                       Frame{{"K", "tab"}}.encode() + "\x1D" "open\x1F" + std::string(100, '\x1F') + "\x1D" + "X\x1E";
    const FieldLists expected{many, {"K", "tab"}, {"X"}};
    FrameDecoder whole;
    EXPECT_EQ(whole.feed(wire), expected);
    // Each size is smaller than the 1653-byte frame, so it is cut at least once in every run.
    // Sizes 63 and 65 make the cuts drift across 64-byte positions, while 64 keeps them on those
    // positions.
    for (std::size_t piece : {1, 7, 63, 64, 65, 130, 1000}) {
        FrameDecoder decoder;
        FieldLists got;
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            // substr shortens the final piece to what is left, so the wire length need not be a
            // multiple of the piece size.
            decoder.feed(std::string_view(wire).substr(at, piece),
                         [&](std::span<const std::string_view> fields) { got.emplace_back(fields.begin(), fields.end()); });
        }
        EXPECT_EQ(got, expected) << "pieces of " << piece;
        // The wire ends with an end byte, so nothing may remain, not even from the abandoned
        // frame.
        EXPECT_TRUE(decoder.pending().empty()) << "pieces of " << piece;
    }
}
