/*
 * Checks how field lists become shell messages, which inputs are refused and with what error, and
 * how app messages become field lists. Fields are written as bar-separated text and split by a
 * helper, so framing stays out of the picture until the last test. The tables run row by row,
 * catching MessageError inside the loop so one bad row does not hide the rest. Records are
 * compared as whole values.
 */
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/ShellMessage.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <variant>

using namespace quillfen::protocol;
using Fields = std::vector<std::string>;

namespace {

// "a|b||c" -> {"a", "b", "", "c"}, the way frames are written in examples.
Fields bars(std::string_view text) {
    Fields out;
    std::size_t from = 0;
    for (;;) {
        auto bar = text.find('|', from);
        // With no further bar the length is npos, which takes the rest of the text, and that last
        // part ends the loop.
        out.emplace_back(text.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) {
            return out;
        }
        from = bar + 1;
    }
}

// A grid frame of zeros except for the fourth value after the type word, which is the lines count
// of GridSize.
Fields grid(std::string_view fourth) {
    Fields f{"G", "0", "0", "0", std::string(fourth), "0", "0", "0", "0", "0"};
    return f;
}

} // namespace

// Shows which oddities are tolerated: extra spaces between features, a leading plus sign, an
// unreadable time, unknown kinds and trailing fields that do not fill a group.
TEST(ShellMessage, DecodesExamples) {
    struct Case {
        Fields fields;
        // Rows give a record such as Hello or EditState directly; it converts to a ShellMessage
        // holding that case.
        ShellMessage expected;
    };
    // Completion items are read in groups of five: "M|5|ok|git" is followed by one full group, and
    // the three leftover fields t2, i2, d2 are dropped. Names come in groups of three, so
    // "W|alias|ll" yields none, and bogus and a function with an empty name are skipped. In
    // "L|2|/bin|/usr/bin|ls|cat" the 2 says how many paths precede the completed names; with
    // "L|0||x" there are no paths, and the empty field counts as a name.
    const std::vector<Case> cases{
        {bars("H|4242|/dev/ttys003|zsh|0.9|capture  other"), Hello{4242, "/dev/ttys003", "zsh", "0.9", {"capture", "other"}}},
        {bars("H|4242|/dev/ttys003|zsh|0.9"), Hello{4242, "/dev/ttys003", "zsh", "0.9", {}}},
        {bars("H|+7|t|bash|1| capture "), Hello{7, "t", "bash", "1", {"capture"}}},
        {bars("P|-1|/tmp"), ShellMessage::Prompt{-1, "/tmp"}},
        {bars("E|7|start|main|git co||1.25"), EditState{7, "start", "main", "git co", "", 1.25}},
        {bars("E|7|start|main|git co||soon"), EditState{7, "start", "main", "git co", "", std::nullopt}},
        {bars("E|7|start|main|git co|| 1.25"), EditState{7, "start", "main", "git co", "", std::nullopt}},
        {bars("E|7|start|main|git co|"), EditState{7, "start", "main", "git co", "", std::nullopt}},
        {bars("F"), ShellMessage::Finish{""}},
        {bars("F|ls -la"), ShellMessage::Finish{"ls -la"}},
        {bars("K|tab|9"), ShellMessage::KeyPress{Key::tab, 9}},
        {bars("K|esc|18446744073709551615"), ShellMessage::KeyPress{Key::esc, 18446744073709551615ULL}},
        {grid("0"), GridReport{0, 0, 0, GridSize{0, 0, 0, 0, 0, 0}}},
        {bars("G|1|2|3|4|5|6|7|8|9"), GridReport{1, 2, 3, GridSize{4, 5, 6, 7, 8, 9}}},
        {bars("Q|3|/repo||git||node"), ValueRequest{3, "/repo", {"git", "node"}}},
        {bars("M|5|ok|git|t1|i1|d1|x1|1|t2|i2|d2"), ShellCompletions{5, ShellCompletions::Status::complete, "git", {{"t1", "i1", "d1", "x1", true}}}},
        {bars("M|6|more|ls|a|b|c|d|0|e|f|g|h|yes"),
         ShellCompletions{6, ShellCompletions::Status::partial, "ls", {{"a", "b", "c", "d", false}, {"e", "f", "g", "h", false}}}},
        {bars("M|1|busy|x"), ShellCompletions{1, ShellCompletions::Status::busy, "x", {}}},
        {bars("L|2|/bin|/usr/bin|ls|cat"), ShellCommands{{"/bin", "/usr/bin"}, {"ls", "cat"}}},
        {bars("L|0||x"), ShellCommands{{}, {"", "x"}}},
        {bars("W|alias|ll|ls -l|bogus|x|y|function||z"), ShellNames{{{ShellNames::Kind::alias, "ll", "ls -l"}}}},
        {bars("W|builtin|cd|"), ShellNames{{{ShellNames::Kind::builtin, "cd", ""}}}},
        {bars("W|alias|ll"), ShellNames{}},
        {bars("X|extra"), ShellMessage::Execute{}},
        {bars("N"), ShellMessage::Stale{}},
    };
    for (const auto& c : cases) {
        try {
            // The constructor does the decoding and throws on refusal. Reading fields[0] for the
            // failure text is fine here because bars and grid return at least the type word.
            EXPECT_EQ(ShellMessage(c.fields), c.expected) << c.fields[0] << " with " << c.fields.size() << " fields";
        } catch (const MessageError& error) {
            ADD_FAILURE() << "unexpected error " << error.what() << " for " << c.fields[0];
        }
    }
}

// Checks the exact error, not just that one occurs: its kind, the offending text and, for
// malformed frames, the field count.
TEST(ShellMessage, RefusesBadFrames) {
    struct Case {
        Fields fields;
        MessageError error;
    };
    // The count in malformed includes the type word, so "H|12|tty" reports 3. Number rows sit just
    // past the limits: 2147483648 is one above the largest int32, and 18446744073709551616 one
    // above the largest uint64. Numbers are taken in field order, so the grid row with both x and
    // -6 reports x. A bad path count in L is malformed instead of invalidNumber, whether it is
    // text, negative or larger than the fields present; the int64 maximum must not overflow that
    // check.
    const std::vector<Case> cases{
        {bars("H|12|tty"), MessageError::malformed("H", 3)},
        {bars("H|x12|a|b|c"), MessageError::invalidNumber("x12")},
        {bars("H|2147483648|a|b|c"), MessageError::invalidNumber("2147483648")},
        {bars("H|-2147483649|a|b|c"), MessageError::invalidNumber("-2147483649")},
        {bars("H| 12|a|b|c"), MessageError::invalidNumber(" 12")},
        {bars("H|+-1|a|b|c"), MessageError::invalidNumber("+-1")},
        {bars("H|0x10|a|b|c"), MessageError::invalidNumber("0x10")},
        {bars("P|1.5|/"), MessageError::invalidNumber("1.5")},
        {bars("P|0"), MessageError::malformed("P", 2)},
        {bars("E|7|start|main|git co"), MessageError::malformed("E", 5)},
        {bars("E|-7|start|main|git co|"), MessageError::invalidNumber("-7")},
        {bars("E|18446744073709551616|a|b|c|d"), MessageError::invalidNumber("18446744073709551616")},
        {bars("K|space|9"), MessageError::unknownKey("space")},
        {bars("K|Tab|9"), MessageError::unknownKey("Tab")},
        {bars("K|tab"), MessageError::malformed("K", 2)},
        {bars("K|tab|"), MessageError::invalidNumber("")},
        {grid("-1"), MessageError::invalidNumber("-1")},
        {bars("G|1|2|3|4|5|6|7|8"), MessageError::malformed("G", 9)},
        {bars("G|1|2|x|4|5|-6|7|8|9"), MessageError::invalidNumber("x")},
        {bars("Q|x|/"), MessageError::invalidNumber("x")},
        {bars("M|5|done|git"), MessageError::malformed("M", 4)},
        {bars("M|x|ok|git"), MessageError::invalidNumber("x")},
        {bars("M|5|ok"), MessageError::malformed("M", 3)},
        {bars("L|3|/bin"), MessageError::malformed("L", 3)},
        {bars("L|-1|/bin"), MessageError::malformed("L", 3)},
        {bars("L|two|/bin"), MessageError::malformed("L", 3)},
        {bars("L|9223372036854775807"), MessageError::malformed("L", 2)},
        {bars("L"), MessageError::malformed("L", 1)},
        {bars("h|1|t|zsh|1"), MessageError::unknownType("h")},
        {bars("HELLO|1|t|zsh|1"), MessageError::unknownType("HELLO")},
        {Fields{""}, MessageError::unknownType("")},
        {Fields{}, MessageError::unknownType("")},
    };
    for (const auto& c : cases) {
        try {
            ShellMessage message(c.fields);
            // The last row has no fields at all, so the first one may be read only after the empty
            // check.
            ADD_FAILURE() << "decoded " << (c.fields.empty() ? "(none)" : c.fields[0]) << " with " << c.fields.size()
                          << " fields";
        } catch (const MessageError& error) {
            EXPECT_EQ(error, c.error) << error.what() << " vs " << c.error.what();
        }
    }
}

TEST(ShellMessage, ErrorPayloads) {
    auto malformed = MessageError::malformed("H", 3);
    EXPECT_EQ(malformed.kind(), MessageError::Case::malformed);
    EXPECT_EQ(malformed.text(), "H");
    EXPECT_EQ(malformed.fieldCount(), 3);
    // Equality covers the field count as well as the type word.
    EXPECT_NE(malformed, MessageError::malformed("H", 4));
    // The same text under two kinds must stay unequal, or the refusal table could not tell a bad
    // number from a bad key.
    EXPECT_NE(MessageError::invalidNumber("x"), MessageError::unknownKey("x"));
}

// Checks the case reported by kind() and typed access through get, which gives a null pointer when
// the message holds another record.
TEST(ShellMessage, CasesFollowTheDeclaredOrder) {
    EXPECT_EQ(ShellMessage(bars("H|1|a|b|c")).kind(), ShellMessage::Case::hello);
    EXPECT_EQ(ShellMessage(bars("K|up|1")).kind(), ShellMessage::Case::key);
    EXPECT_EQ(ShellMessage(bars("N")).kind(), ShellMessage::Case::stale);
    ShellMessage hello(bars("H|1|a|b|c|capture"));
    // ASSERT ends the test on null, because the next line dereferences the pointer.
    ASSERT_NE(hello.get<Hello>(), nullptr);
    // The set holds std::string and its default comparison takes no string_view, so the feature
    // word is converted first.
    EXPECT_TRUE(hello.get<Hello>()->features.contains(std::string(captureFeature)));
    EXPECT_EQ(hello.get<EditState>(), nullptr);
}

// Runs each enum value both ways, so a swapped or missing row in a word table fails in at least
// one direction.
TEST(ShellRecords, WireWords) {
    for (auto [key, word] : std::vector<std::pair<Key, std::string>>{
             {Key::tab, "tab"}, {Key::up, "up"}, {Key::down, "down"}, {Key::enter, "enter"}, {Key::esc, "esc"}}) {
        EXPECT_EQ(wireWord(key), word);
        EXPECT_EQ(keyFromWord(word), key);
    }
    using S = ShellCompletions::Status;
    for (auto [status, word] : std::vector<std::pair<S, std::string>>{
             {S::complete, "ok"}, {S::partial, "more"}, {S::none, "none"}, {S::busy, "busy"}}) {
        EXPECT_EQ(wireWord(status), word);
        EXPECT_EQ(statusFromWord(word), status);
    }
    using K = ShellNames::Kind;
    for (auto [kind, word] : std::vector<std::pair<K, std::string>>{
             {K::alias, "alias"}, {K::function, "function"}, {K::builtin, "builtin"}}) {
        EXPECT_EQ(wireWord(kind), word);
        EXPECT_EQ(kindFromWord(word), kind);
    }
    EXPECT_EQ(keyFromWord("complete"), std::nullopt);
    // The wire word for this status is "ok"; the name of the enum case is not accepted in its
    // place.
    EXPECT_EQ(statusFromWord("complete"), std::nullopt);
    EXPECT_EQ(captureFeature, "capture");
}

// App messages are compared as field lists, before any framing.
TEST(AppMessage, WritesFields) {
    struct Case {
        AppMessage message;
        Fields fields;
    };
    // Booleans are written as "1" and "0", and the owner PID keeps its sign. A values message
    // lists key and value in turn after the serial, so without values it is just "V|4". Replace
    // always has four texts after the type word; the empty ones are kept, because dropping one
    // would shift the meaning of those behind it.
    const std::vector<Case> cases{
        {AppMessage::popup(PopupState{true, false, 812}), bars("O|1|0|812")},
        {AppMessage::popup(PopupState::hidden), bars("O|0|0|0")},
        {AppMessage::popup(PopupState{false, true, -3}), bars("O|0|1|-3")},
        {AppMessage::values(4, {{"branch", "main"}, {"dirty", "1"}}), bars("V|4|branch|main|dirty|1")},
        {AppMessage::values(4, {}), bars("V|4")},
        {AppMessage::themeChanged(), bars("T")},
        {AppMessage::introduce(), bars("I")},
        {AppMessage::replace("git co", "", "git checkout ", ""), bars("R|git co||git checkout |")},
        {AppMessage::captureCompletions(18446744073709551615ULL, "git", "git ch"), bars("C|18446744073709551615|git|git ch")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.fields(), c.fields) << c.fields[0];
    }
    // Compares the constant itself, independently of how popup() writes it.
    EXPECT_EQ(PopupState::hidden, (PopupState{false, false, 0}));
}

// Separates the two stages: fields() passes the text on unchanged, and encode() is where a
// reserved byte is refused.
TEST(AppMessage, ReservedByteFailsOnlyAtFraming) {
    auto message = AppMessage::replace("a", "b", "c\x1F", "d");
    auto fields = message.fields(); // never fails
    EXPECT_EQ(fields[3], "c\x1F");
    try {
        Frame{fields}.encode();
        ADD_FAILURE() << "encoded a reserved byte";
    } catch (const FrameError& error) {
        // Index 3 because the type word is field 0, followed by "a", "b" and the text with the
        // separator.
        EXPECT_EQ(error, FrameError::reservedByte(3));
    }
}
