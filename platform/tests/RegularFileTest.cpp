/*
 * Checks how RegularFile reads a file under a size limit and what it refuses. read() gives the
 * data and modification time or nothing, load() also tells why it refused, and attributes() gives
 * size and time alone. Links are followed, so the type of the target decides. The tables use a
 * limit of 64 bytes, with files of 64 and 65 bytes on either side of it.
 */
#include "platform/RegularFile.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen::platform;
namespace fs = std::filesystem;

namespace {

// Seconds plus nanoseconds as a fraction: 1700000000 s and 250000000 ns make 1700000000.25. The
// read test compares the result for exact equality, so the sum must round just as the one in
// RegularFile does.
double mtimeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace

TEST(RegularFile, ReadsWithinTheLimit) {
    quillfen::testing::TempHome home;
    auto dir = home.tmp();
    quillfen::testing::writeFile(dir / "exact", std::string(64, 'a'));
    quillfen::testing::writeFile(dir / "over", std::string(65, 'a'));
    quillfen::testing::writeFile(dir / "empty", "");
    fs::create_symlink(dir / "exact", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string name;
        // No value means refused, while empty text means an empty file that was read. The test
        // compares has_value() first to keep the two apart.
        std::optional<std::string> data;
    };
    for (const auto& c : std::vector<Case>{{"exact", std::string(64, 'a')},
                                           {"over", std::nullopt},
                                           {"empty", ""},
                                           {"link", std::string(64, 'a')},
                                           {"dangling", std::nullopt},
                                           {"fifo", std::nullopt}, // no writer: must not block
                                           {"missing", std::nullopt},
                                           {".", std::nullopt}}) {
        auto contents = RegularFile::read(dir / c.name, 64);
        EXPECT_EQ(contents.has_value(), c.data.has_value()) << c.name;
        if (contents && c.data) {
            EXPECT_EQ(contents->data, *c.data) << c.name;
            EXPECT_EQ(contents->modified, mtimeOf(dir / c.name)) << c.name;
        }
    }
    EXPECT_FALSE(RegularFile::read("/dev/null", 64));
    // The file exists and is readable, but no size fits a negative limit.
    EXPECT_FALSE(RegularFile::read(dir / "exact", -1));
}

TEST(RegularFile, Attributes) {
    quillfen::testing::TempHome home;
    auto file = home.tmp() / "f";
    quillfen::testing::writeFile(file, "hello");
    // Access and modification time are both set. A quarter of a second has an exact binary form,
    // so the fraction is not lost in the double.
    struct timespec times[2] = {{1700000000, 250000000}, {1700000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto attributes = RegularFile::attributes(file);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 5);
    EXPECT_DOUBLE_EQ(attributes->modified, 1700000000.25);
    fs::create_symlink(file, home.tmp() / "link");
    // Asked through the link, size and time are those of the target.
    EXPECT_EQ(RegularFile::attributes(home.tmp() / "link"), attributes);
    ASSERT_EQ(::mkfifo((home.tmp() / "fifo").c_str(), 0600), 0);
    for (const char* name : {"fifo", "missing", "."}) {
        EXPECT_FALSE(RegularFile::attributes(home.tmp() / name)) << name;
    }
    EXPECT_FALSE(RegularFile::attributes("/dev/null"));
}

TEST(RegularFile, FileChangingWhileReadIsHandled) {
    // /proc files report size 0 and then deliver more: the same path as a file that grew
    // after the size check. Within the limit it is read whole; past it, nothing.
    auto small = RegularFile::read("/proc/self/status", 1 << 20);
    ASSERT_TRUE(small);
    EXPECT_NE(small->data.find("Pid:"), std::string::npos);
    // The reported size of 0 would pass a check against 10, so the limit has to hold during the
    // read as well.
    EXPECT_FALSE(RegularFile::read("/proc/self/status", 10));
}

TEST(RegularFile, LoadTellsWhyItRefused) {
    quillfen::testing::TempHome home;
    auto dir = home.tmp();
    quillfen::testing::writeFile(dir / "over", std::string(65, 'a'));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The link leads to a device that would deliver zeros without end, so it must be refused by
    // its type before reading.
    fs::create_symlink("/dev/zero", dir / "zero");
    // A sparse file reports a huge size without using the disk: refused before any read.
    {
        quillfen::testing::writeFile(dir / "sparse", "");
        // Makes the file 3 GiB long, which is 3221225472 bytes. The shift is done in off_t because
        // the number does not fit a 32-bit int.
        ASSERT_EQ(::truncate((dir / "sparse").c_str(), off_t{3} << 30), 0);
    }
    struct Case {
        std::string name;
        RegularFile::Failure failure;
        // The exact text is compared. For a missing file it is the system's own message for that
        // error.
        std::string reason;
    };
    for (const auto& c : std::vector<Case>{{"over", RegularFile::Failure::tooLarge, "larger than 64 bytes"},
                                           {"sparse", RegularFile::Failure::tooLarge, "larger than 64 bytes"},
                                           {"fifo", RegularFile::Failure::notRegular, "not a regular file"},
                                           {"zero", RegularFile::Failure::notRegular, "not a regular file"},
                                           {".", RegularFile::Failure::notRegular, "not a regular file"},
                                           {"missing", RegularFile::Failure::missing, "No such file or directory"}}) {
        auto result = RegularFile::load(dir / c.name, 64);
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.failure, c.failure) << c.name;
        // The limit is passed again because the text for a file that is too large names it.
        EXPECT_EQ(result.reason(64), c.reason) << c.name;
    }
}
