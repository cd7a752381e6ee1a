/*
 * Exercises a key-value store that keeps each domain in one JSON file, checking its paths, typed
 * reads, file modes, refusals and behaviour with several writers. A TempHome opens each test and
 * the store's default folder follows that home's environment, so it has to exist before a Defaults
 * object is built. Many checks look at the disk directly through stat, readFile or writeFile,
 * because the state of the file is part of what is promised. The last two tests run the peer
 * program and hand it the folder explicitly, so that separate processes work on the same file.
 */
#include "platform/Desktop/Defaults.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "PeerProcess.hpp"
#include "testing/TempHome.hpp"

using quillfen::platform::Defaults;
using quillfen::settings::testing::PeerProcess;
using quillfen::settings::testing::runPeer;
namespace fs = std::filesystem;

TEST(Defaults, FolderFollowsXdgConfigHome) {
    quillfen::testing::TempHome home;
    EXPECT_EQ(Defaults::defaultFolder(), home.config() / "quillfen" / "defaults");
    // Passing nullopt takes the variable away, and the folder then falls back to .config under the
    // home.
    home.setEnv("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(Defaults::defaultFolder(), home.home() / ".config" / "quillfen" / "defaults");
    Defaults app{std::string(Defaults::appDomain)};
    EXPECT_EQ(app.file(), home.home() / ".config/quillfen/defaults/dev.quillfen.Quillfen.json");
}

TEST(Defaults, TypedValuesRoundTripInPrivateFile) {
    quillfen::testing::TempHome home;
    Defaults d("dev.quillfen.Quillfen");
    EXPECT_EQ(d.object("x"), std::nullopt);
    // A read leaves no trace: the file comes into being with the first set.
    EXPECT_FALSE(fs::exists(d.file()));
    d.set("flag", true);
    d.set("name", "qf");
    d.set("count", 3);
    d.set("ratio", 0.5);
    d.set("style", nlohmann::json{{"a", 1}});
    EXPECT_EQ(d.boolean("flag"), true);
    EXPECT_EQ(d.string("name"), "qf");
    EXPECT_EQ(d.integer("count"), 3);
    EXPECT_EQ(d.number("ratio"), 0.5);
    // A stored 3 widens to 3.0 when read as a number, but not the other way round: the 0.5 under
    // "ratio" is no integer below.
    EXPECT_EQ(d.number("count"), 3.0);
    EXPECT_EQ((*d.object("style"))["a"], 1);
    // A value of another type is not read as this one.
    EXPECT_EQ(d.boolean("name"), std::nullopt);
    EXPECT_EQ(d.string("flag"), std::nullopt);
    EXPECT_EQ(d.integer("ratio"), std::nullopt);
    d.remove("flag");
    EXPECT_EQ(d.boolean("flag"), std::nullopt);

    struct stat st {};
    ASSERT_EQ(::stat(d.file().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(d.file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only the domain file and its lock live in the folder: no temporary is left.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d.file().parent_path())) {
        names.insert(e.path().filename());
    }
    EXPECT_EQ(names, (std::set<std::string>{"dev.quillfen.Quillfen.json", "dev.quillfen.Quillfen.lock"}));
}

TEST(Defaults, SeesChangesMadeBehindItsBack) {
    quillfen::testing::TempHome home;
    Defaults a("suite");
    Defaults b("suite");
    // Both objects name the same file, so neither may answer from what it read or wrote earlier: a
    // has to return 2 although it last stored 1.
    a.set("k", 1);
    EXPECT_EQ(b.integer("k"), 1);
    b.set("k", 2);
    EXPECT_EQ(a.integer("k"), 2);
    // A hand edit in place is noticed too.
    quillfen::testing::writeFile(a.file(), R"({"k" : 7})");
    EXPECT_EQ(a.integer("k"), 7);
}

TEST(Defaults, MalformedOrForeignFileReadsEmpty) {
    quillfen::testing::TempHome home;
    Defaults d("broken");
    // One text that does not parse, and two that are valid JSON but have an array or a string at
    // the top instead of an object.
    for (const char* text : {"{not json", "[1,2]", "\"text\""}) {
        quillfen::testing::writeFile(d.file(), text);
        EXPECT_EQ(d.dictionary(), nlohmann::json::object()) << text;
        // Whatever the user keeps there is not replaced by the one key.
        EXPECT_THROW(d.set("k", "v"), quillfen::platform::DefaultsError) << text;
        EXPECT_EQ(quillfen::testing::readFile(d.file()), text);
    }
    // An empty file has nothing in it to lose, so unlike the texts above it accepts a write.
    quillfen::testing::writeFile(d.file(), "");
    EXPECT_EQ(d.dictionary(), nlohmann::json::object());
    d.set("k", "v");
    EXPECT_EQ(d.string("k"), "v");
}

TEST(Defaults, RefusesDomainsThatAreNotFileNames) {
    quillfen::testing::TempHome home;
    // The domain becomes the stem of a file name, so an empty text, a separator or a leading dot
    // is refused by the constructor.
    for (const char* bad : {"", "../x", "a/b", ".hidden", "..", "."}) {
        EXPECT_THROW(Defaults{bad}, std::invalid_argument) << bad;
    }
}

TEST(Defaults, UpdateWritesNothingWhenUnchanged) {
    quillfen::testing::TempHome home;
    Defaults d("same");
    d.remove("missing");
    EXPECT_FALSE(fs::exists(d.file()));
    d.set("k", 1);
    auto before = fs::last_write_time(d.file());
    struct stat st1 {};
    ::stat(d.file().c_str(), &st1);
    d.set("k", 1);
    struct stat st2 {};
    ::stat(d.file().c_str(), &st2);
    // Replacing the file would change its inode, and rewriting it in place would move its
    // modification time, so the two checks together rule out either kind of write.
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    EXPECT_EQ(before, fs::last_write_time(d.file()));
}

TEST(Defaults, AnotherProcessReadsWhatOneWrote) {
    quillfen::testing::TempHome home;
    fs::path folder = Defaults::defaultFolder();
    Defaults mine("dev.quillfen.Quillfen");
    // This first read makes the later one meaningful: the object has already looked once and must
    // still notice what the peer writes.
    EXPECT_EQ(mine.string("shortName"), std::nullopt);
    // The value is passed as JSON text, hence the quotes inside the raw string; what gets stored
    // is the string qq.
    ASSERT_EQ(runPeer({"defaults-set", folder, "dev.quillfen.Quillfen", "shortName", R"("qq")"}), 0);
    EXPECT_EQ(mine.string("shortName"), "qq");

    mine.set("zedInputMethod", true);
    PeerProcess reader({"defaults-get", folder, "dev.quillfen.Quillfen", "zedInputMethod"});
    EXPECT_EQ(reader.readLine(), "true");
    EXPECT_EQ(reader.stop(), 0);
}

TEST(Defaults, ConcurrentWritersToDifferentKeysLoseNothing) {
    quillfen::testing::TempHome home;
    // On tmpfs when there is one: this is about the lock, and syncing a disk 2,000
    // times would only make the test slow.
    fs::path folder = Defaults::defaultFolder();
    std::string shm = "/dev/shm/quillfen-defaults-XXXXXX";
    // mkdtemp overwrites the X characters in place, so afterwards shm holds the name of the folder
    // it made.
    bool onShm = fs::is_directory("/dev/shm") && ::mkdtemp(shm.data()) != nullptr;
    if (onShm) {
        folder = shm;
    }
    // Declared before the writers and so destroyed after them, also when an exception ends the
    // test. The error_code form of remove_all keeps file errors from throwing out of the
    // destructor.
    struct Cleanup {
        bool active;
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            if (active) {
                fs::remove_all(path, ec);
            }
        }
    } cleanup{onShm, shm};
    constexpr int count = 500;
    // Neither constructor waits for its peer to end, so both peers and the thread below can write
    // at the same time.
    PeerProcess first({"defaults-many", folder, "race", "a", std::to_string(count)});
    PeerProcess second({"defaults-many", folder, "race", "b", std::to_string(count)});
    // A third writer in this process, through threads, to the same file.
    std::thread local([&] {
        Defaults d("race", folder);
        for (int i = 0; i < 100; ++i) {
            d.set("c-" + std::to_string(i), i);
        }
    });
    local.join();
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(second.stop(), 0);
    auto dict = Defaults("race", folder).dictionary();
    // Two peers with 500 keys each and 100 keys from the thread make 1,100. Without a lock around
    // read, change and write, one writer could save a dictionary that lacks another's new key, and
    // the total would fall short.
    EXPECT_EQ(dict.size(), 2u * count + 100);
    for (int i = 0; i < count; ++i) {
        // No writer stores -1, so a lost key shows up as a mismatch that names the value expected.
        EXPECT_EQ(dict.value("a-" + std::to_string(i), -1), i);
        EXPECT_EQ(dict.value("b-" + std::to_string(i), -1), i);
    }
}
