/*
 * Checks the caret channel from both ends: how requests and replies are encoded, parsed and
 * refused, and how ContextCarets turns focus and location reports into an answer. The stateless
 * functions run through tables of cases, each with its expected result. The ContextCarets tests
 * play the engine's part, calling focusIn, then setLocation, sometimes keyPassed, and then compare
 * answer with what encodeReply gives for the same id, bundle and rectangle. Order matters in them,
 * because a location is kept for whichever context has the focus at that moment.
 */
#include "quillfen_input/CaretChannel.hpp"

#include "quillfen_input/InputMethodIdentity.hpp"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <ibus.h>
#include <initializer_list>
#include <limits>
#include <thread>

namespace input = quillfen::input;
namespace channel = quillfen::input::channel;
using quillfen::platform::UserInfo;

// The strings are spelled out because other code matches on them: the engine program looks for its
// own bundle identifier among these sourceID values and exits with 1 when none is equal.
TEST(InputMethodIdentity, Table) {
    const auto& all = input::InputMethodIdentity::all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].sourceID, "dev.quillfen.inputmethod.Quillfen");
    EXPECT_EQ(all[0].linkName, "QuillfenInput.app");
    EXPECT_EQ(all[1].sourceID, "dev.quillfen.inputmethod.QuillfenStaging");
    EXPECT_EQ(all[1].linkName, "QuillfenStagingInput.app");
    struct Case {
        std::optional<std::string> app;
        const input::InputMethodIdentity& expected;
    };
    // Staging needs the exact identifier. One more character, as in "staging2", gives the normal
    // identity, and so does having no application identifier at all.
    for (const Case& c : {Case{"dev.quillfen.Quillfen.staging", input::InputMethodIdentity::staging()},
                          Case{"dev.quillfen.Quillfen", input::InputMethodIdentity::normal()},
                          Case{"dev.quillfen.Quillfen.staging2", input::InputMethodIdentity::normal()},
                          Case{std::nullopt, input::InputMethodIdentity::normal()}}) {
        EXPECT_EQ(input::InputMethodIdentity::forApp(c.app), c.expected) << c.app.value_or("(none)");
    }
    // Both channel names are the sourceID with a suffix, so the two identities never hear each
    // other's requests or replies.
    EXPECT_EQ(channel::requestName(all[0]), "dev.quillfen.inputmethod.Quillfen.caret.request");
    EXPECT_EQ(channel::replyName(all[1]), "dev.quillfen.inputmethod.QuillfenStaging.caret.reply");
}

// An id is 1 to 16 lower-case hexadecimal digits, which is what a 64-bit number needs at most.
TEST(CaretChannel, RequestIDs) {
    struct Case {
        std::string id;
        bool valid;
    };
    // Sixteen f's pass and seventeen fail. The empty string, upper case, a leading space and a
    // minus sign fail too, so a parser that tolerates signs or blanks would not do as the check.
    for (const Case& c : {Case{"0", true}, Case{"ffffffffffffffff", true}, Case{"1a2b", true}, Case{"", false},
                          Case{"ABC", false}, Case{"12g4", false}, Case{"fffffffffffffffff", false},
                          Case{" 1", false}, Case{"-1", false}}) {
        EXPECT_EQ(channel::isValidRequestID(c.id), c.valid) << c.id;
    }
    // Numbers are written without padding: 1 becomes "1", not sixteen digits. The largest 64-bit
    // value gives sixteen f's, the longest id that is still valid.
    EXPECT_EQ(channel::requestID(1), "1");
    EXPECT_EQ(channel::requestID(0xabc), "abc");
    EXPECT_EQ(channel::requestID(~std::uint64_t{0}), "ffffffffffffffff");
    EXPECT_TRUE(channel::isValidRequestID(channel::requestID(0x0123456789abcdef)));
}

TEST(CaretChannel, Requests) {
    EXPECT_EQ(channel::parseRequest(channel::encodeRequest({.id = "7f", .bundle = "dev.zed.Zed"})),
              (channel::Request{.id = "7f", .bundle = "dev.zed.Zed"}));
    struct Case {
        const char* name;
        UserInfo info;
    };
    // One bad field refuses the whole request. The id 12.0 fails for its type, although the text
    // "12" would be a valid id.
    for (const Case& c : {Case{"no id", {{"bundle", "dev.zed.Zed"}}},
                          Case{"id as a number", {{"id", 12.0}, {"bundle", "dev.zed.Zed"}}},
                          Case{"upper case", {{"id", "ABC"}, {"bundle", "dev.zed.Zed"}}},
                          Case{"no bundle", {{"id", "abc"}}},
                          Case{"bundle as a list", {{"id", "abc"}, {"bundle", std::vector<std::string>{"x"}}}}}) {
        EXPECT_EQ(channel::parseRequest(c.info), std::nullopt) << c.name;
    }
}

TEST(CaretChannel, Replies) {
    const channel::Request request{.id = "beef", .bundle = "dev.zed.Zed"};
    const auto good = channel::encodeReply(request, {.x = 200, .y = 500, .w = 2, .h = 18});
    // The six entries are id, bundle, x, y, w and h, the keys that the cases below change or
    // remove one at a time.
    EXPECT_EQ(good.size(), 6u);
    EXPECT_EQ(channel::parseReply(good, "beef", "dev.zed.Zed"), (channel::ScreenRect{200, 500, 2, 18}));

    // Works on a copy, so each case differs from the good reply in a single key and a refusal can
    // be put down to that key.
    auto with = [&](const std::string& key, quillfen::platform::NotificationValue value) {
        UserInfo info = good;
        info[key] = std::move(value);
        return info;
    };
    auto without = [&](const std::string& key) {
        UserInfo info = good;
        info.erase(key);
        return info;
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        UserInfo info;
        std::optional<channel::ScreenRect> expected;
    };
    // The limits are not symmetrical: a width of 0 is a valid caret, a height of 0 is not. Heights
    // up to 512 pass, and x may be exactly -100000 while 100001 is too far. NaN needs its own case
    // because it compares false with any bound, so a test for "too small or too large" alone would
    // let it through. The id and bundle must be equal in full: "bee" is refused for "beef", and
    // Zed-Preview for Zed.
    for (const Case& c : {
             Case{"w 0, h 18", with("w", 0.0), channel::ScreenRect{200, 500, 0, 18}},
             Case{"h 512", with("h", 512.0), channel::ScreenRect{200, 500, 2, 512}},
             Case{"h 600", with("h", 600.0), std::nullopt},
             Case{"h 0", with("h", 0.0), std::nullopt},
             Case{"w 513", with("w", 513.0), std::nullopt},
             Case{"w negative", with("w", -1.0), std::nullopt},
             Case{"x far", with("x", 100001.0), std::nullopt},
             Case{"y far below", with("y", -100001.0), std::nullopt},
             Case{"x at the limit", with("x", -100000.0), channel::ScreenRect{-100000, 500, 2, 18}},
             Case{"infinite", with("y", inf), std::nullopt},
             Case{"not a number", with("x", std::nan("")), std::nullopt},
             Case{"x as text", with("x", "200"), std::nullopt},
             Case{"no h", without("h"), std::nullopt},
             Case{"another id", with("id", "bee"), std::nullopt},
             Case{"id missing", without("id"), std::nullopt},
             Case{"the preview build answering for Zed", with("bundle", "dev.zed.Zed-Preview"), std::nullopt},
             Case{"bundle missing", without("bundle"), std::nullopt},
         }) {
        EXPECT_EQ(channel::parseReply(c.info, "beef", "dev.zed.Zed"), c.expected) << c.name;
    }
    // Only the served clients, even when asked for another.
    const auto other = channel::encodeReply({.id = "beef", .bundle = "org.gnome.Terminal"}, {1, 2, 3, 4});
    // The id and bundle match what was asked and the rectangle is within the limits, so the
    // refusal can come only from the bundle itself. encodeReply does not filter; parseReply does.
    EXPECT_EQ(channel::parseReply(other, "beef", "org.gnome.Terminal"), std::nullopt);
}

// Supplies a ContextCarets with a replaceable X focus. The two optional layers of xFocus differ in
// meaning: an empty outer one follows the focused field, while an outer one holding an empty inner
// one means that no window has the X focus.
class ContextCaretsTest : public ::testing::Test {
protected:
    // The application the X focus names when the engine answers: unless a test sets it,
    // the one whose field took the focus last.
    std::optional<std::optional<std::string>> xFocus;
    // The callback reads the very object it is handed to, so it must not run before carets is
    // constructed. It also calls focused() while answer is in progress, so answer must not hold a
    // lock that focused() would then wait for.
    input::ContextCarets carets{[this] {
        auto caret = carets.focused();
        return xFocus.value_or(caret ? caret->application : std::nullopt);
    }};
    // Does not check the id or bundle, so tests can use it to build bad requests as well.
    UserInfo request(const std::string& id, const std::string& bundle = "dev.zed.Zed") {
        return channel::encodeRequest({.id = id, .bundle = bundle});
    }
};

TEST_F(ContextCaretsTest, FocusAndLocationPerContext) {
    EXPECT_EQ(carets.focused(), std::nullopt);
    carets.setLocation(1, 2, 3, 4); // no context yet: nowhere to keep it
    EXPECT_EQ(carets.focused(), std::nullopt);

    carets.focusIn("/ic/1", "xim", "dev.zed.Zed");
    carets.setLocation(10, 20, 1, 18);
    carets.focusIn("/ic/2", "QIBusInputContext", std::nullopt);
    // A newly focused context starts without a rectangle and does not inherit the one of /ic/1.
    EXPECT_EQ(carets.focused()->rect, std::nullopt);
    carets.setLocation(300, 40, 2, 16);
    // Lookup by path does not depend on the focus: /ic/1 still has its own rectangle after the
    // later report went to /ic/2.
    EXPECT_EQ(carets.context("/ic/1"),
              (input::ContextCarets::Caret{"/ic/1", "xim", "dev.zed.Zed", channel::ScreenRect{10, 20, 1, 18}}));
    EXPECT_EQ(carets.focused(),
              (input::ContextCarets::Caret{"/ic/2", "QIBusInputContext", std::nullopt,
                                           channel::ScreenRect{300, 40, 2, 16}}));

    // Focus out of a context that no longer has focus changes nothing.
    carets.focusOut("/ic/1");
    EXPECT_EQ(carets.focused()->context, "/ic/2");
    carets.focusOut("/ic/2");
    EXPECT_EQ(carets.focused(), std::nullopt);
    carets.setLocation(5, 5, 5, 5); // nothing focused: kept nowhere
    // The 5, 5, 5, 5 report was dropped, not stored under the context that had the focus last.
    EXPECT_EQ(carets.context("/ic/2")->rect, (channel::ScreenRect{300, 40, 2, 16}));

    // Back in: its last caret is still known.
    carets.focusIn("/ic/1", "xim", "dev.zed.Zed");
    EXPECT_EQ(carets.focused()->rect, (channel::ScreenRect{10, 20, 1, 18}));
    // Unlike focusOut, which keeps the stored caret for a later return, destroyed drops the entry
    // and, if it had the focus, the focus with it.
    carets.destroyed("/ic/1");
    EXPECT_EQ(carets.focused(), std::nullopt);
    EXPECT_EQ(carets.context("/ic/1"), std::nullopt);
}

TEST_F(ContextCaretsTest, NegativeSizesAreMadeStandard) {
    carets.focusIn("/ic/1", "xim", "dev.zed.Zed");
    // The same rectangle with its origin moved to the other corner: 100 - 4 = 96 and 200 - 18 =
    // 182, with sizes 4 and 18.
    carets.setLocation(100, 200, -4, -18);
    EXPECT_EQ(carets.focused()->rect, (channel::ScreenRect{96, 182, 4, 18}));
}

TEST_F(ContextCaretsTest, Answers) {
    EXPECT_EQ(carets.answer(request("1")), std::nullopt); // nothing focused
    carets.focusIn("/ic/1", "xim", "dev.zed.Zed");
    EXPECT_EQ(carets.answer(request("1")), std::nullopt); // no caret yet
    carets.setLocation(10, 20, 0, 0);
    // A focused context with a location is not enough. A caret of height 0 gets no answer, in line
    // with parseReply, which would refuse it anyway.
    EXPECT_EQ(carets.answer(request("1")), std::nullopt); // height 0
    carets.setLocation(10, 20, 1, 18);

    // The shortest and longest kinds of id, both answered from one stored caret: answering does
    // not use the caret up, and each reply carries the id of its own request.
    auto first = carets.answer(request("0"));
    auto second = carets.answer(request("ffffffffffffffff"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, channel::encodeReply({"0", "dev.zed.Zed"}, {10, 20, 1, 18}));
    EXPECT_EQ(*second, channel::encodeReply({"ffffffffffffffff", "dev.zed.Zed"}, {10, 20, 1, 18}));

    // A usable caret has the focus here, so each refusal is due to the request. The bundle is
    // compared whole: neither the longer "dev.zed.Zed.Nightly" nor the shorter "dev.zed" counts as
    // Zed.
    for (const auto& bad : {request(""), request("ABC"), request("12g4"), request("fffffffffffffffff"),
                            request("1", "dev.zed.Zed.Nightly"), request("1", "dev.zed"), UserInfo{}}) {
        EXPECT_EQ(carets.answer(bad), std::nullopt);
    }
    carets.focusOut("/ic/1");
    EXPECT_EQ(carets.answer(request("1")), std::nullopt);
}

// The app asks as soon as the shell has a key, and the client reports the caret the key
// moved once it has drawn it: the answer waits for that report.
TEST_F(ContextCaretsTest, AnAnswerAfterAKeyWaitsForTheCaretTheKeyMoved) {
    // The second argument bounds how long answer waits after a key. Thirty seconds keeps a slow
    // machine from running into the bound, which would give the old caret at x 101 and fail the
    // test.
    input::ContextCarets slow{[] { return std::optional<std::string>("org.kde.konsole"); }, std::chrono::seconds(30)};
    slow.focusIn("/ic/konsole", "QIBusInputContext", "org.kde.konsole");
    slow.setLocation(101, 93, 8, 17);
    slow.keyPassed();
    // A second thread is needed because answer blocks this one. The engine has the same split:
    // locations arrive on the main loop's thread, requests on the notification center's.
    std::thread client([&] {
        // The client drawing the key.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // One character cell to the right: 101 + 8 = 109. Should this report come before answer
        // starts waiting, the result is the same.
        slow.setLocation(109, 93, 8, 17);
    });
    const auto answer = slow.answer(request("1", "org.kde.konsole"));
    // Joined before anything else, since the thread uses slow by reference and destroying a
    // std::thread that is still joinable ends the process.
    client.join();
    EXPECT_EQ(answer, channel::encodeReply({"1", "org.kde.konsole"}, {109, 93, 8, 17}));
    // Reported already: answered with it at once.
    EXPECT_EQ(slow.answer(request("2", "org.kde.konsole")), channel::encodeReply({"2", "org.kde.konsole"}, {109, 93, 8, 17}));
}

// A key that moved nothing after all: once the wait is over, the caret there is.
TEST_F(ContextCaretsTest, AKeyThatMovedNothingIsAnsweredWithTheCaretThereIs) {
    // No report follows the key in the first half, so the wait runs to its end; one millisecond
    // keeps that short.
    input::ContextCarets brief{[] { return std::optional<std::string>("org.kde.konsole"); }, std::chrono::milliseconds(1)};
    brief.focusIn("/ic/konsole", "QIBusInputContext", "org.kde.konsole");
    brief.setLocation(101, 93, 8, 17);
    brief.keyPassed();
    EXPECT_EQ(brief.answer(request("1", "org.kde.konsole")), channel::encodeReply({"1", "org.kde.konsole"}, {101, 93, 8, 17}));
    // A key, then the focus moves to another field: that field's caret.
    brief.keyPassed();
    // The key was pressed in /ic/konsole, but the answer must come from the field focused now, not
    // the old caret at x 101.
    brief.focusIn("/ic/other", "QIBusInputContext", "org.kde.konsole");
    brief.setLocation(300, 40, 2, 16);
    EXPECT_EQ(brief.answer(request("2", "org.kde.konsole")), channel::encodeReply({"2", "org.kde.konsole"}, {300, 40, 2, 16}));
}

// A key counted here makes the next answer wait for a new location. Counting one that moves
// nothing costs the full wait, and missing one that does move the caret risks answering with the
// old place.
TEST(CaretChannel, KeysThatMoveTheCaret) {
    struct Case {
        unsigned keyval;
        unsigned modifiers;
        bool moves;
    };
    // Only presses count, so the same key with the release mask does not. Shift is allowed because
    // it still types, while Control, Alt (MOD1) and Super turn a letter into a shortcut. Left and
    // Right count when pressed alone, but Up, Return, Tab, Escape and Delete do not, and neither
    // does Right with Control.
    for (const Case& c : std::initializer_list<Case>{{IBUS_KEY_a, 0, true},
                                                     {IBUS_KEY_A, IBUS_SHIFT_MASK, true},
                                                     {IBUS_KEY_space, 0, true},
                                                     {IBUS_KEY_eacute, 0, true},
                                                     {IBUS_KEY_BackSpace, 0, true},
                                                     {IBUS_KEY_a, IBUS_RELEASE_MASK, false},
                                                     {IBUS_KEY_BackSpace, IBUS_RELEASE_MASK, false},
                                                     {IBUS_KEY_t, IBUS_CONTROL_MASK, false},
                                                     {IBUS_KEY_b, IBUS_MOD1_MASK, false},
                                                     {IBUS_KEY_a, IBUS_SUPER_MASK, false},
                                                     {IBUS_KEY_Control_L, 0, false},
                                                     {IBUS_KEY_Shift_L, 0, false},
                                                     {IBUS_KEY_Return, 0, false},
                                                     {IBUS_KEY_Tab, 0, false},
                                                     {IBUS_KEY_Escape, 0, false},
                                                     {IBUS_KEY_Delete, 0, false},
                                                     {IBUS_KEY_Left, 0, true},
                                                     {IBUS_KEY_Right, 0, true},
                                                     {IBUS_KEY_Up, 0, false},
                                                     {IBUS_KEY_Right, IBUS_CONTROL_MASK, false}}) {
        EXPECT_EQ(input::movesTheCaret(c.keyval, c.modifiers), c.moves) << c.keyval << " " << c.modifiers;
    }
}

// Two clients, each with a field: the answer is the caret of the field with the focus,
// and only when that field is the asked-for application's.
TEST_F(ContextCaretsTest, AnswersOnlyForTheApplicationWhoseFieldHasTheFocus) {
    // xFocus stays unset in this test, so the X focus follows whichever field was focused last and
    // the two always agree.
    carets.focusIn("/ic/zed", "xim", "dev.zed.Zed");
    carets.setLocation(10, 20, 1, 18);
    carets.focusIn("/ic/preview", "xim", "dev.zed.Zed-Preview");
    carets.setLocation(50, 60, 1, 18);
    carets.focusIn("/ic/editor", "QIBusInputContext", std::nullopt);
    carets.setLocation(300, 40, 2, 16);
    EXPECT_EQ(carets.answer(request("1")), std::nullopt) << "another application's field has the focus";
    // Zed Preview's caret is still stored from before, but a stored caret without the focus is not
    // offered.
    EXPECT_EQ(carets.answer(request("2", "dev.zed.Zed-Preview")), std::nullopt);

    carets.focusIn("/ic/preview", "xim", "dev.zed.Zed-Preview");
    EXPECT_EQ(carets.answer(request("3")), std::nullopt) << "asked for Zed, Zed Preview has the focus";
    // The focus came back without a new location, so this is the rectangle kept from the first
    // visit.
    EXPECT_EQ(carets.answer(request("4", "dev.zed.Zed-Preview")),
              channel::encodeReply({"4", "dev.zed.Zed-Preview"}, {50, 60, 1, 18}));

    carets.focusIn("/ic/zed", "xim", "dev.zed.Zed");
    EXPECT_EQ(carets.answer(request("5")), channel::encodeReply({"5", "dev.zed.Zed"}, {10, 20, 1, 18}));
    // The same kind of client in another application: no answer for Zed.
    carets.focusIn("/ic/other-xim", "xim", "org.gnome.Terminal");
    // The same client kind and the same rectangle as Zed's field, leaving the application as the
    // one difference that can refuse the request.
    carets.setLocation(10, 20, 1, 18);
    EXPECT_EQ(carets.answer(request("6")), std::nullopt);
}

// IBus may move the focus to a field before the X server moves it to that field's window,
// so the application read at the focus change can be the one the focus just left.
TEST_F(ContextCaretsTest, AnswersOnlyWhileTheAskedForApplicationHasTheXFocus) {
    // Read while the X focus was still on Zed's window.
    carets.focusIn("/ic/other", "QIBusInputContext", "dev.zed.Zed");
    carets.setLocation(300, 40, 2, 16);
    for (const auto& front : {std::optional<std::string>("org.example.Other"), std::optional<std::string>()}) {
        // An empty front still fills the outer optional, so the callback reports that no window
        // has the focus and does not fall back to the field's application.
        xFocus = front;
        EXPECT_EQ(carets.answer(request("1")), std::nullopt) << front.value_or("no window");
    }
    xFocus = std::optional<std::string>("dev.zed.Zed");
    // Nothing changed but xFocus, and the same stored caret is now given: the X focus is read
    // again for each request, not remembered from focusIn.
    EXPECT_EQ(carets.answer(request("2")), channel::encodeReply({"2", "dev.zed.Zed"}, {300, 40, 2, 16}));

    // Zed's window has the X focus, another application's field the input method's.
    carets.focusIn("/ic/terminal", "xim", "org.gnome.Terminal");
    carets.setLocation(10, 20, 1, 18);
    // xFocus still names Zed from above, but the focused field belongs to the terminal. Both must
    // be the asked-for application; agreement of one is not enough.
    EXPECT_EQ(carets.answer(request("3")), std::nullopt);
}
