#include "platform/Desktop/Defaults.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
using quillfen::platform::Defaults;

// What a user's defaults folder may hold instead of a file: none of it may hang a reader
// or fill its memory, and a lock that is not a regular file is refused.
TEST(DefaultsFile, ForeignThingsReadEmptyWithoutBlocking) {
    quillfen::testing::TempHome home;
    Defaults d("hostile", home.tmp() / "defaults");
    fs::create_directories(d.file().parent_path());
    auto replaceWith = [&](const std::string& kind) {
        fs::remove(d.file());
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(d.file().c_str(), 0600), 0);
        } else if (kind == "zero") {
            fs::create_symlink("/dev/zero", d.file());
        } else if (kind == "sparse") {
            quillfen::testing::writeFile(d.file(), "{");
            ASSERT_EQ(::truncate(d.file().c_str(), off_t{6} << 30), 0);
        }
    };
    for (const char* kind : {"fifo", "zero", "sparse"}) {
        replaceWith(kind);
        EXPECT_EQ(Defaults("hostile", d.file().parent_path()).dictionary(), nlohmann::json::object()) << kind;
    }
}

TEST(DefaultsFile, LockThatIsAFifoIsRefused) {
    quillfen::testing::TempHome home;
    fs::path folder = home.tmp() / "defaults";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "d.lock").c_str(), 0600), 0);
    Defaults d("d", folder);
    EXPECT_THROW(d.set("k", 1), std::system_error);
    EXPECT_FALSE(fs::exists(d.file()));
}
