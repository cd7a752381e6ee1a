/*
 * Pins down how installer output turns into events, errors and progress text, mostly through
 * tables of input and expected result. One line is parsed on its own first. Then a reader is fed
 * the same output in pieces of several sizes: events go to its callback, the last error is kept
 * for heldError(), and finish() must follow the last feed() so that an unterminated line counts.
 * The remaining tests turn a failed run's two outputs into one error, and a step with byte counts
 * into a fraction and a sentence.
 */
#include <gtest/gtest.h>

#include "QuillfenRuntimes/InstallEvent.hpp"

using namespace quillfen::runtimesclient;

namespace {

using E = InstallEvent;

TEST(InstallEvents, ParseTable) {
    struct Case {
        std::string line;
        std::optional<InstallEvent> event;
    };
    // A missing or mistyped field matters only where the event is useless without it. A step
    // without a usable name is still a Step with an empty name, but progress needs a numeric
    // "bytes" or gives nothing. A mistyped "total" or "code" just becomes absent, and fractions
    // are cut, not rounded: 10.9 of 20.5 gives 10 of 20. The "output" step and "info" events are
    // dropped even though they are well formed.
    const Case cases[] = {
        {R"({"event":"step","step":"verify","tool":"node","version":"22"})", E{E::Step{"verify"}}},
        {R"({"event":"step","step":"output","tool":"node"})", std::nullopt},
        {R"({"event":"step"})", E{E::Step{""}}},
        {R"({"event":"step","step":7})", E{E::Step{""}}},
        {R"({"event":"progress","bytes":100})", E{E::Progress{100, std::nullopt}}},
        {R"({"bytes":5,"event":"progress","total":10})", E{E::Progress{5, 10}}},
        {R"({"event":"progress","bytes":"100","total":10})", std::nullopt},
        {R"({"event":"progress","total":10})", std::nullopt},
        {R"({"event":"progress","bytes":10,"total":null})", E{E::Progress{10, std::nullopt}}},
        {R"({"event":"progress","bytes":10,"total":"20"})", E{E::Progress{10, std::nullopt}}},
        {R"({"event":"progress","bytes":10.9,"total":20.5})", E{E::Progress{10, 20}}},
        {R"({"event":"installed","version":"22.11.0","path":"/x"})", E{E::Installed{"22.11.0"}}},
        {R"({"event":"installed"})", E{E::Installed{""}}},
        {R"({"event":"error","message":"boom","code":"apple-sign-in-required"})",
         E{E::Error{"boom", "apple-sign-in-required"}}},
        {R"({"event":"error"})", E{E::Error{"", std::nullopt}}},
        {R"({"event":"error","message":"m","code":3})", E{E::Error{"m", std::nullopt}}},
        {R"({"event":"info","message":"already installed"})", std::nullopt},
        {R"({"event":5})", std::nullopt},
        {R"({"step":"download"})", std::nullopt},
        {R"(["event","step"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstallEvent::parse(c.line), c.event) << c.line;
    }
}

// Flattens events to one string so that order and content are compared together. The value holds
// one alternative at a time, so at most one branch adds text; errors and totals leave no trace in
// it.
std::string lines(const std::vector<InstallEvent>& events) {
    std::string out;
    for (const auto& event : events) {
        if (auto* s = std::get_if<E::Step>(&event.value)) out += "step " + s->name + ";";
        if (auto* p = std::get_if<E::Progress>(&event.value)) out += "progress " + std::to_string(p->bytes) + ";";
        if (auto* i = std::get_if<E::Installed>(&event.value)) out += "installed " + i->version + ";";
    }
    return out;
}

TEST(InstallEvents, ReaderGivesTheSameEventsHoweverTheOutputIsCut) {
    // The sample mixes lines that must give nothing (a blank one and an "info") with real events,
    // and its last line has no newline.
    const std::string output = "{\"event\":\"step\",\"step\":\"download\"}\n"
                               "{\"event\":\"error\",\"message\":\"first\"}\n"
                               "\n"
                               "{\"event\":\"info\",\"message\":\"x\"}\n"
                               "{\"event\":\"progress\",\"bytes\":1,\"total\":2}\n"
                               "{\"event\":\"error\",\"message\":\"second\",\"code\":\"c\"}\n"
                               "{\"event\":\"installed\",\"version\":\"1.0\"}";
    std::vector<InstallEvent> whole;
    EventLineReader one([&](InstallEvent e) { whole.push_back(std::move(e)); });
    one.feed(output);
    // The "installed" line is still waiting for its newline here, so feed() alone must not report
    // it.
    EXPECT_EQ(lines(whole), "step download;progress 1;");
    one.finish();
    EXPECT_EQ(lines(whole), "step download;progress 1;installed 1.0;");
    // The second error replaces the first, together with its code.
    EXPECT_EQ(one.heldError(), (E::Error{"second", "c"}));
    // Size 1 splits inside every word. The first line is 34 characters plus its newline, so a
    // piece of 40 holds that whole line and the first 5 characters of the next.
    for (size_t size : {1u, 2u, 7u, 40u}) {
        std::vector<InstallEvent> pieces;
        EventLineReader reader([&](InstallEvent e) { pieces.push_back(std::move(e)); });
        for (size_t at = 0; at < output.size(); at += size) {
            // substr shortens the last piece to what is left, so the size need not divide the
            // output's length.
            reader.feed(std::string_view(output).substr(at, size));
        }
        reader.finish();
        EXPECT_EQ(pieces, whole) << size;
        EXPECT_EQ(reader.heldError(), one.heldError());
    }
}

TEST(InstallEvents, ErrorOfAFailedRun) {
    struct Case {
        const char* name;
        std::string out;
        std::string err;
        std::string message;
        std::optional<std::string> code;
    };
    // The order of preference is the last error event with a non-empty message, then the last
    // non-blank line of standard error without its "quillfen-runtimes: " prefix, then a fixed
    // sentence. In the first case the final event is empty, so "late" and its code "k" win over
    // it.
    const Case cases[] = {
        {"last error event with a message",
         "{\"event\":\"error\",\"message\":\"early\"}\n{\"event\":\"error\",\"message\":\"late\",\"code\":\"k\"}\n"
         "{\"event\":\"error\",\"message\":\"\"}\n",
         "quillfen-runtimes: late\n", "late", "k"},
        {"empty message falls back to stderr", "{\"event\":\"error\",\"message\":\"\"}\n",
         "warning\nquillfen-runtimes: the sentence\n", "the sentence", std::nullopt},
        {"no prefix kept whole", "", "some tool: broke \n\n", "some tool: broke", std::nullopt},
        {"nothing said", "", " \n", "It stopped before it finished, without saying why.", std::nullopt},
        {"prefix only on the last line", "", "quillfen-runtimes: first\nsecond\n", "second", std::nullopt},
        {"invalid bytes replaced", "", "bad \xff byte", "bad \xef\xbf\xbd byte", std::nullopt},
    };
    for (const auto& c : cases) {
        auto error = RuntimesError::fromOutputs(c.out, c.err);
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
    }
    // The code decides this by exact match; the message plays no part.
    EXPECT_TRUE(RuntimesError("x", "apple-sign-in-required").needsAppleSignIn());
    EXPECT_FALSE(RuntimesError("x", "apple-sign-in").needsAppleSignIn());
}

TEST(InstallEvents, FractionsAndSentences) {
    struct Case {
        std::string step;
        std::int64_t bytes;
        std::optional<std::int64_t> total;
        double fraction;
        std::string sentence;
    };
    // A download runs from 0.05 to 0.8: 50 of 100 bytes gives 0.05 + 0.75 * 0.5 = 0.425, and 300
    // of 100 is capped at 0.8. With no total, or a total of 0, there is nothing to divide by, so
    // the fraction stays at 0.05 and the sentence leaves out the sizes. Step names are
    // case-sensitive, so "Download" gets the values for an unknown step.
    const Case cases[] = {
        {"download", 50, 100, 0.425, "Downloading 22.11.0: 50 bytes of 100 bytes"},
        {"download", 300, 100, 0.8, "Downloading 22.11.0: 300 bytes of 100 bytes"},
        {"download", 1234567, 209715200, 0.05 + 0.75 * (1234567.0 / 209715200.0),
         "Downloading 22.11.0: 1.2 MB of 209.7 MB"},
        {"download", 50, std::nullopt, 0.05, "Downloading 22.11.0\u2026"},
        {"download", 50, 0, 0.05, "Downloading 22.11.0\u2026"},
        {"verify", 0, std::nullopt, 0.85, "Checking 22.11.0's checksum and signature\u2026"},
        {"adopt", 0, std::nullopt, 0.85, "Checking the Apple signature of Xcode 22.11.0\u2026"},
        {"unpack", 0, std::nullopt, 0.92, "Unpacking and testing 22.11.0\u2026"},
        {"expand", 0, std::nullopt, 0.92, "Expanding Xcode 22.11.0 (takes several minutes)\u2026"},
        {"install", 0, std::nullopt, 0.92, "Installing 22.11.0\u2026"},
        {"verify-app", 0, std::nullopt, 0.97, "Checking the Apple signature of the expanded Xcode 22.11.0\u2026"},
        {"done", 0, std::nullopt, 1.0, "Installed 22.11.0"},
        {"start", 0, std::nullopt, 0.02, "Finding 22.11.0\u2026"},
        {"first-launch", 0, std::nullopt, 0.02, "Finishing the setup of Xcode 22.11.0 (a few minutes)\u2026"},
        {"remove", 0, std::nullopt, 0.02, "Removing 22.11.0\u2026"},
        {"Download", 0, std::nullopt, 0.02, "Working on 22.11.0\u2026"},
    };
    for (const auto& c : cases) {
        InstallProgress progress{.version = "22.11.0", .step = c.step, .bytes = c.bytes, .total = c.total};
        EXPECT_DOUBLE_EQ(progress.fraction(), c.fraction) << c.step;
        EXPECT_EQ(progress.message(), c.sentence) << c.step;
    }
    // Giving only the version must mean the "start" step with 0 bytes and no total. The second
    // operand needs its parentheses because the macro would split it at the commas inside the
    // braces.
    EXPECT_EQ(InstallProgress{.version = "v"}, (InstallProgress{"v", "start", 0, std::nullopt}));
}

} // namespace
