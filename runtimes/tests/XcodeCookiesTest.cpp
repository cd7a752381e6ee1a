/*
 * Checks the text handling of cookies: accepting or refusing a session, splitting it into pairs
 * and merging it with Set-Cookie values. Validation reports bad input, while the reader and the
 * merge skip what they cannot use.
 */
#include <gtest/gtest.h>

#include "runtimes/src/xcode/Cookies.hpp"
#include "runtimes/tests/ErrorText.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::xcode;

namespace {

TEST(XcodeSession, Validation) {
    // The limit includes 64 KiB itself: "a=" with 65534 more bytes makes 65536 and passes, one
    // byte more fails. Empty segments between semicolons are allowed.
    struct Case {
        std::string text;
        const char* error; // "" when accepted
    } cases[] = {
        {"", "the session is empty or longer than 64 KiB"},
        {std::string(65537, 'a'), "the session is empty or longer than 64 KiB"},
        {"a=" + std::string(65534, 'b'), ""},
        {"a=1;; b=2", ""},
        {"a=1; =2", "the session is not a Cookie header (a cookie name is not a token)"},
        {"a b=1", "the session is not a Cookie header (a cookie name is not a token)"},
        {"a=1; b", "the session is not a Cookie header (name=value; \u2026)"},
        {"a=1\tb", "the session holds characters a Cookie header cannot"},
        {"a=\xC3\xA9", "the session holds characters a Cookie header cannot"},
        {"!#$%&'*+-.^_|~`Az09=x=y", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testkit::failure([&] { validateSession(c.text); }), c.error) << c.text.substr(0, 40);
    }
}

TEST(XcodeSession, CookieReaderSkipsWhatIsNotAPair) {
    // Blanks around names and values are trimmed, "b" and "=x" are skipped, and only the first
    // equals sign splits, so "c=d=e" gives the value "d=e".
    CookieReader reader{"  a = 1 ;;b;=x; c=d=e"};
    std::vector<std::pair<std::string, std::string>> pairs;
    while (auto p = nextCookie(reader)) pairs.push_back(*p);
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"c", "d=e"}}));
}

TEST(XcodeSession, DownloadCookieHeader) {
    // A replaced cookie loses all its old copies and moves to the end: "a=1; b=2; a=3" with a=4
    // becomes "b=2; a=4". Unusable Set-Cookie values are ignored, but an empty value, as in "d=",
    // is kept.
    struct Case {
        const char* stored;
        std::vector<std::string> set;
        const char* header;
    } cases[] = {
        {"a=1; b=2", {"b=3; Path=/; Secure", "c=4"}, "a=1; b=3; c=4"},
        {"a=1; b=2", {"a=9"}, "b=2; a=9"},
        {"a=1; b=2; a=3", {"a=4"}, "b=2; a=4"},
        {"a=1", {"d=", "e=x y", "f=\xC3\xA9", "g h=1", "noequals"}, "a=1; d="},
        {";;x", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadCookieHeader(c.stored, c.set), c.header) << c.stored;
    }
}

} // namespace
