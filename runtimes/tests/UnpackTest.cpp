/*
 * Packs small archives from lists of entries, unpacks them into a fresh folder, and checks the
 * error text together with what landed on disk. The run helper does this for most tests and also
 * fails a test if anything appears beside the destination, so every archive sent through it is
 * checked for escapes whether or not it is refused. Results come back as an error string, which is
 * empty on success, the destination path and the set of paths below it. The last two tests call
 * the archive functions directly, because their input cannot be described as entries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/src/archive/Unpack.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using quillfen::runtimes::testkit::E;
using quillfen::runtimes::testkit::writeArchive;

namespace {

// Everything under folder, as relative paths.
std::set<std::string> tree(const fs::path& folder) {
    // The iterator does not follow folder symlinks by default, so a link is listed as one path and
    // whatever it points to stays out of the set.
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        out.insert(it->path().lexically_relative(folder).string());
    }
    return out;
}

// Each run takes a new number and so a new folder, which lets one test unpack several archives
// without leftovers from one reaching the next.
class Unpack : public ::testing::Test {
protected:
    qtest::TempHome home;
    int number = 0;

    struct Result {
        std::string error;
        fs::path dest;
        std::set<std::string> files;
    };

    // Unpacks into <case>/stage/dest; anything that appears in <case>/stage besides
    // dest was written outside.
    Result run(const std::vector<E>& entries, uint64_t strip = 0, uint64_t cap = 1 << 20,
               ArchiveFormat format = ArchiveFormat::tar_gz) {
        fs::path folder = home.root() / ("case" + std::to_string(number++));
        fs::path stage = folder / "stage";
        fs::path dest = stage / "dest";
        fs::create_directories(dest);
        // The archive lies next to stage, not in it, so it is not mistaken for a file written
        // outside the destination.
        fs::path file = folder / "archive";
        writeArchive(file, entries, format);
        Result r;
        r.error = failure([&] { quillfen::runtimes::archive::unpack(file, format, dest, strip, cap); });
        r.dest = dest;
        auto outside = tree(stage);
        // The set is sorted and "dest" comes before every "dest/..." path, so it must be first.
        // Its presence also shows that unpacking did not remove the destination.
        EXPECT_EQ(*outside.begin(), "dest");
        for (const auto& path : outside) {
            EXPECT_TRUE(path == "dest" || path.starts_with("dest/")) << "written outside: " << path;
        }
        r.files = tree(dest);
        return r;
    }
};

// Errors are compared in full, so a case must fail for its own reason. Names with ".." are refused
// even when they would end up inside, as a/../b would, and before stripping: removing one level
// from ../top/x would leave a harmless-looking top/x. A hard link may only name a regular file
// that was unpacked earlier, reached without passing through a symlink.
TEST_F(Unpack, HostileEntriesAreRefusedAndNothingLandsOutside) {
    struct Case {
        std::string name;
        std::vector<E> entries;
        uint64_t strip;
        std::string error; // DEST stands for the destination
    };
    // In "escape through a link", sub/l points to "..", which is the destination itself and
    // allowed. As plain text sub/l/.. reads as sub, but on disk it goes to the destination and
    // then one level above it, so l2 has to be judged by resolving the links. The dangling case
    // takes the same route to a path that does not exist.
    const std::vector<Case> cases = {
        {"parent", {{'f', "../x", "a"}}, 0, "archive entry \"../x\" points outside the install folder"},
        {"parent inside", {{'f', "a/../b", "a"}}, 0, "archive entry \"a/../b\" points outside the install folder"},
        {"absolute", {{'f', "/etc/x", "a"}}, 0, "archive entry \"/etc/x\" points outside the install folder"},
        {"parent among stripped", {{'f', "../top/x", "a"}}, 1,
         "archive entry \"../top/x\" points outside the install folder"},
        {"escaping link", {{'l', "l", "../x"}}, 0, "archive symlink l -> ../x leaves the install folder"},
        {"absolute link", {{'l', "l", "/usr/bin"}}, 0, "archive symlink l -> /usr/bin is absolute"},
        {"link without a target", {{'l', "l", ""}}, 0, "link without a target"},
        {"escape through a link", {{'d', "sub"}, {'l', "sub/l", ".."}, {'l', "l2", "sub/l/.."}}, 0,
         "archive symlink DEST/l2 leads outside the install folder"},
        {"dangling link escaping", {{'d', "sub"}, {'l', "sub/l", ".."}, {'l', "l3", "sub/l/../missing/x"}}, 0,
         "archive symlink DEST/l3 leads outside the install folder"},
        {"write through a link", {{'d', "b"}, {'l', "a", "b"}, {'f', "a/x", "data"}}, 0,
         "archive writes through DEST/a, which is not a folder"},
        {"file then file below", {{'f', "a", "1"}, {'f', "a/b", "2"}}, 0,
         "archive writes through DEST/a, which is not a folder"},
        {"folder then file", {{'d', "a"}, {'f', "a", "1"}}, 0, "archive replaces folder DEST/a with a file"},
        {"hard link outside", {{'h', "l", "../etc/passwd"}}, 0,
         "archive entry \"../etc/passwd\" points outside the install folder"},
        {"hard link absolute", {{'h', "l", "/etc/passwd"}}, 0,
         "archive entry \"/etc/passwd\" points outside the install folder"},
        {"hard link to a later file", {{'h', "bin/tool2", "pkg/bin/tool"}, {'f', "pkg/bin/tool", "x"}}, 0,
         "archive hard link bin/tool2 -> pkg/bin/tool names no unpacked file"},
        {"hard link to a link", {{'l', "pkg", "other"}, {'h', "bin/tool2", "pkg"}}, 0,
         "archive hard link bin/tool2 -> pkg names no unpacked file"},
        {"hard link to a folder", {{'d', "pkg"}, {'h', "bin/tool2", "pkg"}}, 0,
         "archive hard link bin/tool2 -> pkg names no unpacked file"},
        {"hard link through a link", {{'d', "real"}, {'f', "real/t", "x"}, {'l', "via", "real"}, {'h', "t2", "via/t"}},
         0, "archive hard link t2 -> via/t names no unpacked file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run(c.entries, c.strip);
        std::string expected = c.error;
        // The destination differs from run to run, so the placeholder is filled in after
        // unpacking. Only the first one is replaced, and no message here has more than one.
        if (auto at = expected.find("DEST"); at != std::string::npos) {
            expected.replace(at, 4, r.dest.string());
        }
        EXPECT_EQ(r.error, expected);
    }
}

// A link is judged from the folder it sits in: d/l -> ../x stays in the destination, while the
// same target on a top-level link is refused above. Targets need not exist, parent folders need no
// entry of their own, and a repeated file name keeps the later content.
TEST_F(Unpack, LinksThatStayInsideAreKept) {
    auto r = run({{'d', "d"},
                  {'l', "d/l", "../x"},
                  {'l', "dangling", "missing"},
                  {'f', "pkg/bin/tool", "#!/bin/sh\n", 0755},
                  {'h', "bin/tool2", "pkg/bin/tool"},
                  {'f', "a", "first"},
                  {'f', "a", "second"}});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(fs::read_symlink(r.dest / "d/l"), "../x");
    EXPECT_EQ(fs::read_symlink(r.dest / "dangling"), "missing");
    // Compares file identity, not content, so a copy in place of a hard link would fail.
    EXPECT_TRUE(fs::equivalent(r.dest / "bin/tool2", r.dest / "pkg/bin/tool"));
    EXPECT_EQ(qtest::readFile(r.dest / "a"), "second");
}

// Special bits and write access for group and others are dropped, and the owner can always read
// and write: 04777 becomes 0755, 0400 becomes 0600 and 0666 becomes 0644. The fifo is left out
// without an error.
TEST_F(Unpack, ModesTimesAndSkippedKinds) {
    auto r = run({{'f', "suid", "x", 04777}, {'f', "ro", "x", 0400}, {'f', "rw", "x", 0666}, {'p', "fifo"}});
    ASSERT_EQ(r.error, "");
    auto mode = [&](const char* name) {
        struct stat st {};
        ::lstat((r.dest / name).c_str(), &st);
        // The mask is 07777, not 0777, so a setuid bit that survived would show up in the
        // comparison.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("suid"), 0755u);
    EXPECT_EQ(mode("ro"), 0600u);
    EXPECT_EQ(mode("rw"), 0644u);
    EXPECT_FALSE(fs::exists(r.dest / "fifo"));
    struct stat st {};
    ::lstat((r.dest / "rw").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    // The folder was created by run with 0777 less the umask, so 0755 supposes a umask of 022.
    EXPECT_EQ(mode(""), 0755u) << "the destination keeps its mode";
}

// With one level stripped, the folder entry and top-level-file have nothing left and are skipped
// silently. A leading "./" and doubled slashes do not count as levels, so ./node-v22.1.0//lib/x
// becomes lib/x.
TEST_F(Unpack, StripLevelsAndNames) {
    auto r = run({{'d', "node-v22.1.0/"},
                  {'f', "node-v22.1.0/bin/node", "n", 0755},
                  {'f', "top-level-file", "t"},
                  {'f', "./node-v22.1.0//lib/x", "x"}},
                 1);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.files, (std::set<std::string>{"bin", "bin/node", "lib", "lib/x"}));
    auto s = run({{'f', "./a/b", "1"}, {'f', "c//d", "2"}}, 0);
    EXPECT_EQ(s.files, (std::set<std::string>{"a", "a/b", "c", "c/d"}));
    auto empty = run({});
    EXPECT_EQ(empty.error, "");
    EXPECT_TRUE(empty.files.empty());
}

// The cap covers the sum of all files: 600 + 400 = 1000 bytes passes and 1001 fails. The message
// rounds down to whole MiB, so a cap of 1000 bytes reads as 0.
TEST_F(Unpack, ByteCapIsExact) {
    EXPECT_EQ(run({{'f', "a", std::string(600, 'a')}, {'f', "b", std::string(400, 'b')}}, 0, 1000).error, "");
    EXPECT_EQ(run({{'f', "a", std::string(600, 'a')}, {'f', "b", std::string(401, 'b')}}, 0, 1000).error,
              "archive unpacks to more than 0 MiB");
    EXPECT_EQ(run({{'f', "a", std::string(3 << 20, 'a')}}, 0, 2 << 20).error, "archive unpacks to more than 2 MiB");
}

// Fifos write nothing to disk, so only a count taken before entries are skipped can refuse the
// 250001st.
TEST_F(Unpack, EntryLimitCountsSkippedEntries) {
    for (size_t count : {size_t(250000), size_t(250001)}) {
        SCOPED_TRACE(count);
        std::vector<E> entries(count, E{'p', "fifo"});
        auto r = run(entries);
        EXPECT_EQ(r.error, count == 250000 ? "" : "archive has more than 250000 entries");
    }
}

// Stripping shortens entry names but not symlink targets: z/bin/alias lands at bin/alias and still
// points to "tool". Modes follow the same rule as for tar, so 0444 becomes 0644.
TEST_F(Unpack, ZipAndXz) {
    auto zip = run({{'f', "z/bin/tool", "#!/bin/sh\n", 0755}, {'l', "z/bin/alias", "tool"}, {'f', "z/doc", "d", 0444}},
                   1, 1 << 20, ArchiveFormat::zip);
    ASSERT_EQ(zip.error, "");
    EXPECT_EQ(fs::read_symlink(zip.dest / "bin/alias"), "tool");
    EXPECT_EQ(fs::status(zip.dest / "bin/tool").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(zip.dest / "doc").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(run({{'f', "../x", "a"}}, 0, 1 << 20, ArchiveFormat::zip).error,
              "archive entry \"../x\" points outside the install folder");
    EXPECT_EQ(run({{'l', "l", "../../x"}}, 0, 1 << 20, ArchiveFormat::zip).error,
              "archive symlink l -> ../../x leaves the install folder");
    auto xz = run({{'f', "a/b", "xz"}}, 0, 1 << 20, ArchiveFormat::tar_xz);
    EXPECT_EQ(xz.error, "");
    EXPECT_EQ(qtest::readFile(xz.dest / "a/b"), "xz");
}

TEST_F(Unpack, FileSharedWithTheOutsideIsRefused) {
    fs::path outside = home.root() / "outside";
    fs::path dest = home.root() / "dest";
    fs::create_directories(dest);
    qtest::writeFile(outside, "secret");
    // Made by hand because unpack refuses hard link entries that name a path outside. The file
    // then has two names, only one of them below dest, which is what checkLinks has to notice.
    ASSERT_EQ(::link(outside.c_str(), (dest / "f").c_str()), 0);
    EXPECT_EQ(failure([&] { quillfen::runtimes::archive::checkLinks(dest); }),
              "archive file " + (dest / "f").string() + " is hard-linked outside the install folder");
}

// A file that is no archive gives the archive library's own message, while one that cannot be
// opened is reported with its path and the system error.
TEST_F(Unpack, ReaderErrorsPassThrough) {
    fs::path dest = home.root() / "d";
    fs::create_directories(dest);
    qtest::writeFile(home.root() / "garbage", "this is not a gzip stream");
    EXPECT_EQ(failure([&] { quillfen::runtimes::archive::unpack(home.root() / "garbage", ArchiveFormat::tar_gz, dest, 0, 100); }),
              "Unrecognized archive format");
    EXPECT_EQ(failure([&] { quillfen::runtimes::archive::unpack(home.root() / "missing", ArchiveFormat::tar_gz, dest, 0, 100); }),
              "reading " + (home.root() / "missing").string() + ": No such file or directory (os error 2)");
}

} // namespace
