/*
 * Checks which changes on disk make a ticket from ChangeWatch count as changed, and which must
 * leave it alone. A test hands watch() a list of paths with a scope, gets a ticket, changes the
 * disk and then asks unchanged() about that ticket. Nothing sleeps between the change and the
 * question, so the answer has to cover what has already happened by the time of the call. The last
 * test also follows watchCount() to see that watches go away with their tickets.
 */
#include "platform/ChangeWatch.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
namespace platform = quillfen::platform;
namespace qtest = quillfen::testing;

namespace {

using Scope = platform::ChangeWatch::Scope;

// Writes to the existing file and does not replace it. The stream is a temporary that closes at
// the end of the statement, so the text has reached the file before the caller goes on.
void append(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

std::vector<platform::ChangeWatch::Watched> contents(std::initializer_list<fs::path> paths) {
    std::vector<platform::ChangeWatch::Watched> out;
    for (const fs::path& path : paths) {
        out.push_back({.path = path.string(), .scope = Scope::contents});
    }
    return out;
}

TEST(ChangeWatch, SeesWhatAReadWouldSeeDifferently) {
    struct Case {
        const char* name;
        const char* watched; // under the root
        std::function<void(const fs::path& root)> act;
        bool changed;
        // Rows that leave the scope out get contents; the entry rows at the end of the table name
        // theirs.
        Scope scope = Scope::contents;
    };
    // The same act can give different answers under the two scopes. Making a/b/new changes a/b
    // when its contents are watched, but not when only the entry is; renaming a/b changes it as an
    // entry too.
    const Case cases[] = {
        {"a file written in place", "a/b/file", [](const fs::path& r) { append(r / "a/b/file", "2"); }, true},
        {"a file replaced by a rename", "a/b/file",
         [](const fs::path& r) {
             // The new text arrives under another name and is moved over the old file, so the path
             // then leads to a different file. A watch tied only to the first file would not be
             // enough.
             qtest::writeFile(r / "a/b/file.new", "2");
             fs::rename(r / "a/b/file.new", r / "a/b/file");
         },
         true},
        {"a file removed", "a/b/file", [](const fs::path& r) { fs::remove(r / "a/b/file"); }, true},
        {"its folder renamed", "a/b/file", [](const fs::path& r) { fs::rename(r / "a/b", r / "a/c"); }, true},
        {"a folder higher up renamed", "a/b/file", [](const fs::path& r) { fs::rename(r / "a", r / "z"); }, true},
        {"a missing file created", "a/b/missing", [](const fs::path& r) { qtest::writeFile(r / "a/b/missing", ""); },
         true},
        {"the first of its missing folders created", "a/x/y/missing",
         [](const fs::path& r) { fs::create_directory(r / "a/x"); }, true},
        {"a watched folder gains an entry", "a/b", [](const fs::path& r) { qtest::writeFile(r / "a/b/new", ""); },
         true},
        {"a watched folder's file written", "a/b", [](const fs::path& r) { append(r / "a/b/sibling", "2"); }, true},
        {"the target of a link written", "a/link", [](const fs::path& r) { append(r / "a/b/file", "2"); }, true},
        {"the link pointed elsewhere", "a/link",
         [](const fs::path& r) {
             // No file's text changes here, only where the link leads, yet a read through the link
             // would now see another file.
             fs::remove(r / "a/link");
             fs::create_symlink(r / "a/b/sibling", r / "a/link");
         },
         true},
        {"another file of the folder written", "a/b/file", [](const fs::path& r) { append(r / "a/b/sibling", "2"); },
         false},
        {"another entry made next to a folder on the way", "a/b/file",
         [](const fs::path& r) { fs::create_directory(r / "a/other"); }, false},
        {"the file read", "a/b/file", [](const fs::path& r) { EXPECT_EQ(qtest::readFile(r / "a/b/file"), "1"); },
         false},
        {"an entry's folder gains an entry", "a/b", [](const fs::path& r) { qtest::writeFile(r / "a/b/new", ""); },
         false, Scope::entry},
        {"an entry's folder's file written", "a/b", [](const fs::path& r) { append(r / "a/b/file", "2"); }, false,
         Scope::entry},
        {"an entry renamed", "a/b", [](const fs::path& r) { fs::rename(r / "a/b", r / "a/c"); }, true, Scope::entry},
        {"an entry replaced", "a/b",
         [](const fs::path& r) {
             // The name a/b exists both before and after, but a folder has given way to a file.
             fs::remove_all(r / "a/b");
             qtest::writeFile(r / "a/b", "");
         },
         true, Scope::entry},
        {"a missing entry made", "a/x", [](const fs::path& r) { fs::create_directory(r / "a/x"); }, true,
         Scope::entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempHome home;
        const fs::path root = home.root();
        // Each case gets a fresh tree, because the acts rename and remove parts of it. The link
        // leads to a/b/file, so the row that writes its target appends to that file.
        qtest::writeFile(root / "a/b/file", "1");
        qtest::writeFile(root / "a/b/sibling", "1");
        fs::create_symlink(root / "a/b/file", root / "a/link");
        platform::ChangeWatch changes;
        auto ticket = changes.watch({{.path = (root / c.watched).string(), .scope = c.scope}});
        ASSERT_TRUE(ticket);
        // Asked once before the act: the files written just above came before the ticket and must
        // not count against it.
        EXPECT_TRUE(changes.unchanged(*ticket));
        c.act(root);
        EXPECT_EQ(!changes.unchanged(*ticket), c.changed);
        // The ticket itself must agree with the answer the watch has just given.
        EXPECT_EQ(ticket->changed(), c.changed);
    }
}

TEST(ChangeWatch, AChangeStaysSeenAndOnlyItsTicketsSeeIt) {
    qtest::TempHome home;
    const fs::path root = home.root();
    qtest::writeFile(root / "one", "1");
    qtest::writeFile(root / "two", "1");
    platform::ChangeWatch changes;
    // The three tickets overlap: "both" shares one path with each of the others. A write to the
    // second file must therefore reach two tickets and pass the first by.
    auto one = changes.watch(contents({root / "one"}));
    auto both = changes.watch(contents({root / "one", root / "two"}));
    auto two = changes.watch(contents({root / "two"}));
    ASSERT_TRUE(one && both && two);
    append(root / "two", "2");
    EXPECT_TRUE(changes.unchanged(*one));
    // One changed path out of two is enough to change the whole ticket.
    EXPECT_FALSE(changes.unchanged(*both));
    EXPECT_FALSE(changes.unchanged(*two));
    // Written back as it was: still changed, a later read must look again.
    qtest::writeFile(root / "two", "1");
    EXPECT_FALSE(changes.unchanged(*two));
    // A ticket taken after the change starts unchanged.
    auto again = changes.watch(contents({root / "two"}));
    ASSERT_TRUE(again);
    EXPECT_TRUE(changes.unchanged(*again));
}

TEST(ChangeWatch, PathsItCannotWatchGiveNoTicket) {
    platform::ChangeWatch changes;
    // One path that is relative or has ".." in it is enough to get no ticket at all.
    EXPECT_FALSE(changes.watch(contents({"relative/path"})));
    EXPECT_FALSE(changes.watch(contents({"/tmp/../etc/hostname"})));
    // An empty list is no failure: it gives a ticket.
    EXPECT_TRUE(changes.watch({}));
}

TEST(ChangeWatch, WatchesNoTicketNeedsAreDropped) {
    qtest::TempHome home;
    const fs::path root = home.root();
    qtest::writeFile(root / "a/b/c/file", "1");
    qtest::writeFile(root / "kept", "1");
    platform::ChangeWatch changes;
    auto kept = changes.watch(contents({root / "kept"}));
    ASSERT_TRUE(kept);
    // Taken while only "kept" is watched. The folders above the root are already counted in it, so
    // the deeper path adds just its own four.
    const std::size_t few = changes.watchCount();
    auto deep = changes.watch(contents({root / "a/b/c/file"}));
    ASSERT_TRUE(deep);
    EXPECT_EQ(changes.watchCount(), few + 4); // a, a/b, a/b/c, the file
    deep.reset();
    // The count is looked at only after another watch() call. This one names no paths, so it adds
    // no watch of its own.
    ASSERT_TRUE(changes.watch({}));
    EXPECT_EQ(changes.watchCount(), few);
    // Both tickets needed the folders down to the root. Dropping one must not have taken them, or
    // the file's own watch, from the other.
    append(root / "kept", "2");
    EXPECT_FALSE(changes.unchanged(*kept));
}

} // namespace
