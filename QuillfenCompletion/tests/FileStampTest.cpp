#include "QuillfenCompletion/FileStamp.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

void setModified(const fs::path& p, long seconds, long nanos) {
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<FolderListing::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.name);
    }
    return out;
}

} // namespace

TEST(FileStamp, MissingPathsAndCreation) {
    TempHome home;
    std::string path = (home.root() / "later").string();
    FileStamp missing(path);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.seconds, 0);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.inode, 0u);
    EXPECT_TRUE(FileStamp::unchanged({missing}));
    writeFile(path, "x");
    EXPECT_FALSE(FileStamp::unchanged({missing}));
    EXPECT_TRUE(FileStamp::unchanged({}));
}

TEST(FileStamp, TouchReplaceAndLinks) {
    TempHome home;
    fs::path file = home.root() / "f";
    writeFile(file, "abc");
    ASSERT_NO_FATAL_FAILURE(setModified(file, 1000, 5));
    FileStamp stamp(file.string());
    EXPECT_TRUE(FileStamp::unchanged({stamp}));
    ASSERT_NO_FATAL_FAILURE(setModified(file, 1000, 6));
    EXPECT_FALSE(FileStamp::unchanged({stamp}));

    // Same size and time, another inode.
    ASSERT_NO_FATAL_FAILURE(setModified(file, 1000, 5));
    FileStamp again(file.string());
    fs::path other = home.root() / "g";
    writeFile(other, "xyz");
    ASSERT_NO_FATAL_FAILURE(setModified(other, 1000, 5));
    fs::rename(other, file);
    EXPECT_FALSE(FileStamp::unchanged({again}));

    fs::path a = home.root() / "a";
    fs::path b = home.root() / "b";
    writeFile(a, "1");
    writeFile(b, "22");
    fs::path link = home.root() / "link";
    fs::create_symlink(a, link);
    FileStamp viaLink(link.string());
    EXPECT_EQ(viaLink.size, 1u);
    fs::remove(link);
    fs::create_symlink(b, link);
    EXPECT_FALSE(FileStamp::unchanged({viaLink}));
}

TEST(FileStamp, FolderStampSeesNewEntries) {
    TempHome home;
    fs::path dir = home.root() / "refs";
    fs::create_directories(dir);
    ASSERT_NO_FATAL_FAILURE(setModified(dir, 2000, 0));
    FileStamp stamp(dir.string());
    writeFile(dir / "new", "");
    EXPECT_FALSE(FileStamp::unchanged({stamp}));
}

TEST(ReadText, LimitsAndRepair) {
    TempHome home;
    fs::path file = home.root() / "t";
    writeFile(file, std::string("ab\xFF") + "c");
    EXPECT_EQ(readText(file.string(), 4), "ab\xEF\xBF\xBD" "c");
    EXPECT_EQ(readText(file.string(), 3), std::nullopt);
    EXPECT_EQ(readText((home.root() / "none").string(), 10), std::nullopt);
    EXPECT_EQ(readText(home.root().string(), 10), std::nullopt);
    fs::path fifo = home.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readText(fifo.string(), 10), std::nullopt);
}

TEST(FolderListing, ResolvesSortsAndFilters) {
    TempHome home;
    fs::path work = home.root() / "work";
    for (const char* f : {"file10", "File9", "b.txt", ".hidden", ".DS_Store", "a$b"}) {
        writeFile(work / f, "");
    }
    fs::create_directories(work / "Sub");
    fs::create_directories(work / ".git");
    fs::create_symlink(work / "Sub", work / "linkdir");
    fs::create_symlink(work / "missing", work / "dangling");
    auto cwd = [&]() -> std::optional<std::string> { return work.string(); };
    auto none = []() -> std::optional<std::string> { return std::nullopt; };

    auto entries = FolderListing::entries("", cwd, home.home().string(), HiddenEntries::skip);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"a$b", "b.txt", "dangling", "File9", "file10", "linkdir", "Sub"}));
    for (const auto& e : entries) {
        EXPECT_EQ(e.isFolder, e.name == "linkdir" || e.name == "Sub") << e.name;
    }
    auto hidden = names(FolderListing::entries("", cwd, home.home().string(), HiddenEntries::include));
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), ".git"), hidden.end());
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), ".DS_Store"), hidden.end());

    writeFile(home.home() / "docs" / "x", "");
    EXPECT_EQ(names(FolderListing::entries("~/docs/", none, home.home().string(), HiddenEntries::skip)),
              std::vector<std::string>{"x"});
    EXPECT_TRUE(FolderListing::entries("~root/", cwd, home.home().string(), HiddenEntries::skip).empty());
    EXPECT_TRUE(FolderListing::entries("$HOME/", cwd, home.home().string(), HiddenEntries::skip).empty());
    EXPECT_TRUE(FolderListing::entries("Sub/", none, home.home().string(), HiddenEntries::skip).empty());
    EXPECT_TRUE(FolderListing::entries("nope/", cwd, home.home().string(), HiddenEntries::skip).empty());

    fs::create_directories(home.root() / "d$x");
    writeFile(home.root() / "d$x" / "in", "");
    EXPECT_EQ(names(FolderListing::entries((home.root() / "d$x").string() + "/", none, home.home().string(),
                                           HiddenEntries::skip)),
              std::vector<std::string>{"in"});
}

TEST(FolderListing, TypesOfEntries) {
    TempHome home;
    fs::path work = home.root() / "work";
    fs::create_directories(work / "dir");
    writeFile(work / "file", "");
    fs::create_symlink(work / "dir", work / "toDir");
    fs::create_symlink("toDir", work / "toToDir"); // relative, through another link
    fs::create_symlink(work / "file", work / "toFile");
    fs::create_symlink(work / "nowhere", work / "dangling");
    fs::create_symlink("loop", work / "loop");
    ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0600), 0);
    auto cwd = [&]() -> std::optional<std::string> { return work.string(); };

    std::map<std::string, bool> got;
    for (const auto& e : FolderListing::entries("", cwd, home.home().string(), HiddenEntries::skip)) {
        got[e.name] = e.isFolder;
    }
    std::map<std::string, bool> want = {{"dangling", false}, {"dir", true},    {"fifo", false},   {"file", false},
                                        {"loop", false},     {"toDir", true},  {"toFile", false}, {"toToDir", true}};
    EXPECT_EQ(got, want);
}

TEST(FolderListing, OrderMatchesTheCollator) {
    TempHome home;
    fs::path work = home.root() / "work";
    const std::vector<std::string> expected = {"a", "a1", "A2", "a10", "b", "e", "É", "ef", "f", "Item 9", "item 10", "z"};
    for (const auto& name : expected) {
        writeFile(work / name, "");
    }
    fs::create_directories(work / "ea"); // a folder sorts by its name alone
    auto cwd = [&]() -> std::optional<std::string> { return work.string(); };
    std::vector<std::string> want = expected;
    want.insert(want.begin() + 7, "ea");
    EXPECT_EQ(names(FolderListing::entries("", cwd, home.home().string(), HiddenEntries::skip)), want);
}

namespace {

// Until the folder's last change lies `settled` in the past, for a listing of it to be kept.
bool settledSince(const fs::path& folder, std::chrono::milliseconds settled) {
    return quillfen::testing::waitUntil([&] {
        struct stat st {};
        timespec now{};
        if (::stat(folder.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
            return false;
        }
        auto at = [](const timespec& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec); };
        return std::max(at(st.st_mtim), at(st.st_ctim)) + settled < at(now);
    });
}

} // namespace

TEST(HeldListings, KeepsAListingUntilTheFolderOrALinkInItChanges) {
    TempHome home;
    const fs::path work = home.root() / "work";
    const fs::path other = home.root() / "other";
    for (const char* f : {"b.txt", "a10", "A9", ".hidden"}) {
        writeFile(work / f, "");
    }
    writeFile(other / "target", "");
    fs::create_symlink(other / "target", work / "link");
    auto cwd = [&]() -> std::optional<std::string> { return work.string(); };
    const auto settled = std::chrono::milliseconds(50);
    HeldListings held(settled);

    // Each change, made right after a kept listing was handed out, shows at the next call.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"file created", [&] { writeFile(work / "c", ""); }},
        {"file removed", [&] { fs::remove(work / "b.txt"); }},
        {"file renamed", [&] { fs::rename(work / "a10", work / "z10"); }},
        {"folder created", [&] { fs::create_directories(work / "sub"); }},
        {"hidden file created", [&] { writeFile(work / ".later", ""); }},
        {"link's target now a folder", [&] {
             fs::remove(other / "target");
             fs::create_directories(other / "target");
         }},
    };
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(settledSince(work, settled)) << what;
        for (auto hidden : {HiddenEntries::skip, HiddenEntries::include}) {
            HeldListings::Entries first = held.entries("", cwd, home.home().string(), hidden);
            HeldListings::Entries again = held.entries("", cwd, home.home().string(), hidden);
            EXPECT_EQ(first.get(), again.get()) << what << ": an unchanged folder is not read again";
            EXPECT_EQ(*again, FolderListing::entries("", cwd, home.home().string(), hidden)) << what;
        }
        change();
        for (auto hidden : {HiddenEntries::skip, HiddenEntries::include}) {
            EXPECT_EQ(*held.entries("", cwd, home.home().string(), hidden),
                      FolderListing::entries("", cwd, home.home().string(), hidden))
                << what;
        }
    }
    auto listed = held.entries("", cwd, home.home().string(), HiddenEntries::include);
    auto link = std::find_if(listed->begin(), listed->end(), [](const auto& e) { return e.name == "link"; });
    ASSERT_NE(link, listed->end());
    EXPECT_TRUE(link->isFolder);
    EXPECT_EQ(names(*listed), (std::vector<std::string>{".hidden", ".later", "A9", "c", "link", "sub", "z10"}));
}

TEST(HeldListings, ReadsAFolderChangedMomentsAgoEachTime) {
    TempHome home;
    const fs::path work = home.root() / "work";
    writeFile(work / "a", "");
    auto cwd = [&]() -> std::optional<std::string> { return work.string(); };
    // A folder changed within the last hour, for a file system whose clock is that coarse.
    HeldListings held(std::chrono::hours(1));
    auto first = held.entries("", cwd, home.home().string(), HiddenEntries::skip);
    auto again = held.entries("", cwd, home.home().string(), HiddenEntries::skip);
    EXPECT_NE(first.get(), again.get());
    writeFile(work / "b", "");
    EXPECT_EQ(names(*held.entries("", cwd, home.home().string(), HiddenEntries::skip)),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(held.entries("nope/", cwd, home.home().string(), HiddenEntries::skip)->empty());
    EXPECT_TRUE(held.entries("~root/", cwd, home.home().string(), HiddenEntries::skip)->empty());
}
