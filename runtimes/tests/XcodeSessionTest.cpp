/*
 * Checks how an Apple developer session is saved, read, reported and removed, with an in-memory
 * store in place of the keyring. Each test gets its own store and temporary home, so nothing one
 * test saves reaches another. Text goes in through sessionSet and is checked both in the store's
 * map and through loadSession, while sessionStatus prints its answer, which the tests capture from
 * stdout. Reading the session line from a descriptor is tested apart from the store, over pipes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/UserPaths.hpp"
#include "runtimes/src/xcode/Session.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/MemorySecretStore.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::xcode;
namespace qtest = quillfen::testing;

namespace {

const std::pair<std::string, std::string> kItem{"dev.quillfen.apple-developer-session", "default"};

class XcodeSessionStore : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so home is set up before paths is computed;
    // keep it first.
    qtest::TempHome home;
    qtest::MemorySecretStore store;
    quillfen::platform::UserPaths paths = quillfen::platform::UserPaths::current();

    // Runs the status without the check and returns what it printed. The capture ends only after
    // sessionStatus returns, so use this where no failure is expected.
    std::string status(bool json) {
        ::testing::internal::CaptureStdout();
        sessionStatus(store, false, paths, json);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(XcodeSessionStore, SetStatusClear) {
    EXPECT_EQ(status(true), "{\"signedIn\":false}\n");
    EXPECT_EQ(status(false), "not signed in\n");
    // Only the outer spaces and the line break are trimmed; the space after the semicolon belongs
    // to the value and stays.
    sessionSet(store, "  a=1; b=2 \r\n", true);
    EXPECT_EQ(store.items.at(kItem), "a=1; b=2");
    sessionSet(store, "c=3\n", true);
    // The second set replaces the first under the same key instead of adding an item.
    EXPECT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items.at(kItem), "c=3");
    EXPECT_EQ(status(true), "{\"signedIn\":true}\n");
    EXPECT_EQ(status(false), "signed in\n");
    EXPECT_EQ(loadSession(store), "c=3");
    sessionClear(store, true);
    EXPECT_TRUE(store.items.empty());
    sessionClear(store, true); // nothing stored is no failure
    EXPECT_FALSE(loadSession(store));
}

TEST_F(XcodeSessionStore, RefusalsStoreNothing) {
    // The first line is empty once trimmed, the second has a part without an equals sign, and the
    // third has an empty name.
    struct Case {
        std::string line;
        const char* error;
    } cases[] = {
        {"\n", "the session is empty or longer than 64 KiB"},
        {"a=1; b\n", "the session is not a Cookie header (name=value; \u2026)"},
        {"=1\n", "the session is not a Cookie header (a cookie name is not a token)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testkit::failure([&] { sessionSet(store, c.line, true); }), c.error);
        EXPECT_TRUE(store.items.empty());
    }
    // 65,536 bytes and CR LF are accepted.
    sessionSet(store, "a=" + std::string(65534, 'b') + "\r\n", true);
    // The 2 bytes of "a=" and 65,534 of value make exactly 64 KiB, so the limit is inclusive and
    // counts the trimmed text.
    EXPECT_EQ(store.items.at(kItem).size(), 65536u);
}

TEST_F(XcodeSessionStore, DamagedOrFailingStore) {
    for (std::string damaged : {"not a cookie", "a=\xff"}) {
        // Written straight into the map, past the checks in sessionSet, as a value damaged after
        // it was stored would be.
        store.items[kItem] = damaged;
        EXPECT_EQ(testkit::failure([&] { loadSession(store); }), "the stored Apple session is damaged: sign in again");
        // Without --check a damaged value still counts as signed in; --check refuses it before any request.
        EXPECT_EQ(status(true), "{\"signedIn\":true}\n");
        EXPECT_EQ(testkit::failure([&] { sessionStatus(store, true, paths, true); }),
                  "the stored Apple session is damaged: sign in again");
    }
    store.items.clear();
    ::testing::internal::CaptureStdout();
    sessionStatus(store, true, paths, true); // nothing stored: no request
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "{\"signedIn\":false}\n");

    // Looking, reading, saving and removing each put their own words before the store's message,
    // so the text tells which step failed.
    store.failure = "the collection is locked";
    EXPECT_EQ(testkit::failure([&] { sessionStatus(store, false, paths, true); }),
              "looking for the Apple session in the keyring: the collection is locked");
    EXPECT_EQ(testkit::failure([&] { loadSession(store); }),
              "reading the Apple session in the keyring: the collection is locked");
    EXPECT_EQ(testkit::failure([&] { sessionSet(store, "a=1", true); }),
              "saving the Apple session in the keyring: the collection is locked");
    EXPECT_EQ(testkit::failure([&] { sessionClear(store, true); }),
              "removing the Apple session in the keyring: the collection is locked");
}

TEST_F(XcodeSessionStore, ReadsOneLineFromStdin) {
    // The line break is kept and what follows is dropped; without one, the end of input ends the
    // line. The long input stops at 65,538 bytes: the 65,536 allowed plus room for CR LF.
    struct Case {
        std::string input;
        std::string line;
    } cases[] = {
        {"a=1\nrest", "a=1\n"},
        {"a=1", "a=1"},
        {"", ""},
        {std::string(70000, 'x'), std::string(65538, 'x')},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // 70,000 bytes can be more than a pipe holds, so writing them on the reading thread could
        // block forever.
        std::thread writer([&] {
            (void)!::write(fds[1], c.input.data(), c.input.size());
            ::close(fds[1]);
        });
        EXPECT_EQ(readSessionLine(fds[0]), c.line);
        // Join before the read end is closed: writing to a pipe without a reader raises SIGPIPE,
        // which would end the test program.
        writer.join();
        ::close(fds[0]);
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    (void)!::write(fds[1], "a=\xff\n", 4);
    ::close(fds[1]);
    // rfind from position 0 compares only the start of the message and leaves the reason after it
    // open.
    EXPECT_EQ(testkit::failure([&] { readSessionLine(fds[0]); }).rfind("reading the session from stdin: ", 0), 0u);
    ::close(fds[0]);
}

} // namespace
