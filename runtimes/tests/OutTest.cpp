/*
 * Checks how the runtimes' output is escaped and laid out as JSON events or plain text, how
 * progress reports are thinned, and how user info in a URL is masked. Tests that look at printed
 * bytes swap a standard descriptor for a pipe, make their calls, then compare all that was read
 * back. Nothing drains the pipe until the capture ends, so a test's output has to fit in the
 * pipe's buffer. JSON is expected on standard output and text on standard error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Out.hpp"

using namespace quillfen::runtimes;

namespace {

// Captures what a block writes to one standard descriptor.
class Capture {
public:
    explicit Capture(int fd) : fd_(fd) {
        EXPECT_EQ(::pipe(pipe_), 0);
        // The duplicate keeps the original target open so that finish can put it back. Closing the
        // spare write end afterwards leaves fd_ as the pipe's writer.
        saved_ = ::dup(fd_);
        ::dup2(pipe_[1], fd_);
        ::close(pipe_[1]);
    }
    // Restores fd_ before reading: that closes the pipe's last write end, so read returns 0 once
    // the data is drained. Reading first would block forever. Call it exactly once, since nothing
    // else restores the descriptor.
    std::string finish() {
        ::dup2(saved_, fd_);
        ::close(saved_);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipe_[0], buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(pipe_[0]);
        return text;
    }

private:
    int fd_;
    int pipe_[2];
    int saved_;
};

TEST(Output, EscapeControlChars) {
    // The explicit length keeps the NUL in the string; a bare literal would end at the "a".
    EXPECT_EQ(out::escapeControlChars(std::string("a\0b", 3)), "a\\0b");
    EXPECT_EQ(out::escapeControlChars("t\tn\nr\r"), "t\\tn\\nr\\r");
    EXPECT_EQ(out::escapeControlChars("\x1b[31m\x7f"), "\\u{1b}[31m\\u{7f}");
    // C2 85 is the control character U+0085 and is escaped as one code point, not as two bytes.
    // The no-break space, quotes and backslash stay as they are.
    EXPECT_EQ(out::escapeControlChars("\xC2\x85 \xC2\xA0 \"q\" \\"), "\\u{85} \xC2\xA0 \"q\" \\");
    EXPECT_EQ(out::escapeControlChars("caf\xC3\xA9 \xE2\x9C\x93"), "caf\xC3\xA9 \xE2\x9C\x93");
}

TEST(Output, ErrorTextKeepsLineBreaks) {
    Error e = Error::message("first\r\nsecond\x1b");
    e.addContext("inner");
    e.addContext("outer");
    EXPECT_EQ(e.longText(), "outer: inner: first\r\nsecond\x1b");
    // Only the line feed survives; the carriage return and the escape character are made visible.
    // longText above leaves all three raw.
    EXPECT_EQ(out::errorText(e), "outer: inner: first\\r\nsecond\\u{1b}");
    EXPECT_EQ(Error::io(2).longText(), "No such file or directory (os error 2)");
}

TEST(Output, ErrorEventAndCode) {
    Error plain = errors::withContext(Error::message("boom"), "doing it");
    EXPECT_EQ(out::compact(out::errorEvent(plain)), R"({"event":"error","message":"doing it: boom"})");
    EXPECT_EQ(errors::error_code(plain), std::nullopt);
    Error coded = errors::withContext(Error::coded("sign in", "apple-sign-in-required"), "downloading");
    EXPECT_EQ(out::compact(out::errorEvent(coded)),
              R"({"code":"apple-sign-in-required","event":"error","message":"downloading: sign in"})");
    EXPECT_EQ(errors::error_code(coded), "apple-sign-in-required");
}

TEST(Output, JsonEventsSortedAndEscaped) {
    Capture capture(STDOUT_FILENO);
    // The byte FF is not valid UTF-8 and comes out as U+FFFD (EF BF BD), while DEL passes through
    // raw in JSON.
    out::info(true, "line\nbreak \x7f \xFF");
    out::step(true, "node", "22.11.0", "download", "https://user:pw@host/x");
    out::installed(true, "node", "22", "/store/\xFFnode", {"a", "b"});
    std::string text = capture.finish();
    EXPECT_EQ(text, "{\"event\":\"info\",\"message\":\"line\\nbreak \x7f \xEF\xBF\xBD\"}\n"
                    "{\"event\":\"step\",\"step\":\"download\",\"tool\":\"node\",\"version\":\"22.11.0\"}\n"
                    "{\"event\":\"installed\",\"path\":\"/store/\xEF\xBF\xBDnode\",\"tool\":\"node\",\"verified\":[\"a\",\"b\"],"
                    "\"version\":\"22\"}\n");
}

TEST(Output, TextReports) {
    Capture capture(STDERR_FILENO);
    out::info(false, "line\nbreak");
    out::step(false, "node", "22", "download", "https://user:pw@host/x");
    out::step(false, "node", "22", "verify", "");
    out::installed(false, "node", "22", "/s/node/22", {"sha256 ok"});
    EXPECT_EQ(capture.finish(), "line\\nbreak\nnode 22: download https://[redacted]@host/x\nnode 22: verify\n"
                                "  \u2713 sha256 ok\ninstalled node 22 in /s/node/22\n");
}

TEST(Output, ProgressRateLimit) {
    ProgressReporter reporter{0, true, false};
    Capture capture(STDOUT_FILENO);
    // The loop offers 65536, 131072 and so on up to 589824. Reports come 262144 bytes apart:
    // 65536, 327680, 589824. The final 600000 is reported although only 10176 bytes follow the
    // last one.
    for (uint64_t done = 65536; done < 600000; done += 65536) {
        out::progress(reporter, "node", "22", done, 600000);
    }
    out::progress(reporter, "node", "22", 600000, 600000);
    ProgressReporter open{0, true, false};
    out::progress(open, "node", "22", 5, std::nullopt);
    std::string text = capture.finish();
    std::vector<uint64_t> reported;
    std::istringstream lines(text);
    std::string line;
    std::vector<nlohmann::json> events;
    while (std::getline(lines, line)) {
        events.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(events.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        reported.push_back(events[i]["bytes"].get<uint64_t>());
    }
    EXPECT_EQ(reported, (std::vector<uint64_t>{65536, 327680, 589824, 600000}));
    EXPECT_TRUE(events[4]["total"].is_null());
}

TEST(Output, ProgressText) {
    ProgressReporter reporter{0, false, true};
    Capture capture(STDERR_FILENO);
    out::progress(reporter, "node", "22", 0, std::nullopt);
    // Makes the second report due at once, whatever the first call scheduled. 1572864 bytes is 1.5
    // times 1048576, hence "1.5".
    reporter.nextReportAt = 0;
    out::progress(reporter, "node", "22", 1572864, 3145728);
    ProgressReporter quiet{0, false, false};
    out::progress(quiet, "node", "22", 1, 1);
    EXPECT_EQ(capture.finish(), "\r  0.0 MiB\r  1.5 / 3.0 MiB");
}

TEST(Output, RedactUrl) {
    EXPECT_EQ(http::redactUrl("https://user:pw@host/path"), "https://[redacted]@host/path");
    // An @ after the host's slash belongs to the path and is kept.
    EXPECT_EQ(http::redactUrl("https://host/path@x"), "https://host/path@x");
    EXPECT_EQ(http::redactUrl("host@x"), "host@x");
    EXPECT_EQ(http::redactUrl(""), "");
}

} // namespace
