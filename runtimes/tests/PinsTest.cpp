/*
 * Covers how a tool's pinned version is cleaned up, found and written. Lookups build a folder tree
 * under a temporary home and ask from its deepest folder: a usable environment variable wins, then
 * the nearest folder that pins the tool, then the global file. Each tool is searched for
 * separately, so two tools can be pinned by different folders. The write tests compare the exact
 * bytes left in the file and the text of each refusal.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/tests/FakeInstall.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// Shows a rejected request as a marker text, so a table row can expect a rejection just like a
// value.
std::string norm(const std::string& tool, const std::string& request) {
    return pins::normalizeRequest(tool, request).value_or("<none>");
}

TEST(PinRequests, Normalize) {
    // For xcode, "beta", "b" and "dp" become beta while "rc", "GM" and "Release Candidate" become
    // rc. The version is padded to three parts and a missing or unreadable number becomes 1, so
    // "16-dp" gives 16.0.0-beta.1. Node aliases depend on case: "stable" becomes latest but
    // "Stable" is left alone. Vendor prefixes are dropped only for their own tool, so "ruby-3.3"
    // stays whole for python.
    struct Case {
        const char* tool;
        const char* request;
        const char* result;
    } cases[] = {
        {"xcode", "Xcode 16.2", "16.2"},
        {"xcode", "16.2 beta 3", "16.2.0-beta.3"},
        {"xcode", "Xcode 16.2 beta 3", "16.2.0-beta.3"},
        {"xcode", "16.2-rc", "16.2.0-rc.1"},
        {"xcode", "16.2 beta three", "16.2.0-beta.1"},
        {"xcode", "16.2 b3", "<none>"},
        {"xcode", "V16.2", "16.2"},
        {"xcode", "16.2 Release Candidate", "16.2.0-rc.1"},
        {"xcode", "16.2 GM 2", "16.2.0-rc.2"},
        {"xcode", "16.3-beta.2", "16.3.0-beta.2"},
        {"xcode", "16.3-b2", "16.3.0-beta.2"},
        {"xcode", "16-dp", "16.0.0-beta.1"},
        {"xcode", "16.3-42", "16.3-42"},
        {"xcode", "16.3-alpha1", "16.3-alpha1"},
        {"xcode", "1.2.3.4 beta", "<none>"},
        {"node", "lts/Hydrogen", "lts-hydrogen"},
        {"node", "lts-Hydrogen", "lts-Hydrogen"},
        {"node", "Stable", "Stable"},
        {"node", "node", "latest"},
        {"node", "stable", "latest"},
        {"node", "lts/*", "lts"},
        {"node", "lts/", "lts-"},
        {"node", "22 beta", "<none>"},
        {"node", "  v22\t", "22"},
        {"node", "v", "v"},
        {"node", "system", "system"},
        {"ruby", "ruby-3.3.6", "3.3.6"},
        {"java", "temurin-21", "21"},
        {"elixir", "1.18.3-otp-27", "1.18.3"},
        {"elixir", "-otp-27", "<none>"},
        {"python", "ruby-3.3", "ruby-3.3"},
        {"go", "1.22/x", "<none>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(norm(c.tool, c.request), c.result) << c.tool << " " << c.request;
    }
}

TEST(PinRequests, FindToolLine) {
    // Folds the three possible answers into one string. A line without a version is kept apart
    // from no line at all.
    auto version = [](const pins::ToolLine& line) -> std::string {
        if (std::holds_alternative<pins::NotListed>(line)) {
            return "<not listed>";
        }
        if (std::holds_alternative<pins::NoUsableVersion>(line)) {
            return "<no version>";
        }
        return std::get<std::string>(line);
    };
    // "nodejs" and "node" name the same tool, a colon may follow the name, and the last matching
    // line wins.
    EXPECT_EQ(version(pins::findToolLine("node", "nodejs 20\nnode: 22\n")), "22");
    EXPECT_EQ(version(pins::findToolLine("node", "node 22 # team default\n")), "22");
    EXPECT_EQ(version(pins::findToolLine("node", "# node 22\n")), "<not listed>");
    // The last line decides even though it has no version; the search does not go back to the 22
    // above it.
    EXPECT_EQ(version(pins::findToolLine("node", "node 22\nnode\n")), "<no version>");
    EXPECT_EQ(version(pins::findToolLine("node", "Node 22\n")), "<not listed>");
    // Only the first of several versions is used, and the carriage return is not part of it.
    EXPECT_EQ(version(pins::findToolLine("python", "python 3.12 3.11\r\n")), "3.12");
    EXPECT_EQ(version(pins::findToolLine("xcode", "xcode Xcode 16.2 beta 3")), "16.2.0-beta.3");
    // A no-break space separates name from version just as a plain one does.
    EXPECT_EQ(version(pins::findToolLine("go", "golang\u00A01.22")), "1.22");
}

class PinTree : public ::testing::Test {
protected:
    TempHome home;
    fs::path project = home.root() / "project";
    fs::path deep = project / "a" / "b" / "c";
    void SetUp() override {
        fs::create_directories(deep);
        // An override inherited from the machine running the tests would win over the files they
        // write.
        home.setEnv("QUILLFEN_NODE_VERSION", std::nullopt);
        home.setEnv("QUILLFEN_PYTHON_VERSION", std::nullopt);
    }
};

TEST_F(PinTree, NearestFolderWinsAndLastLineCounts) {
    writeFile(project / ".tool-versions", "node 18\npython 3.11\n");
    // Adds a nearer file that pins node twice and does not mention python. Node must give 22, the
    // last line here, while python is still found in the project folder above.
    writeFile(project / "a" / ".tool-versions", "nodejs 20\nnode: 22\n");
    auto pin = pins::resolvePin(testkit::userPaths(), "node", deep);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->request, "22");
    EXPECT_EQ(pin->source, (project / "a" / ".tool-versions").string());
    auto python = pins::resolvePin(testkit::userPaths(), "python", deep);
    ASSERT_TRUE(python);
    EXPECT_EQ(python->request, "3.11");
    EXPECT_FALSE(pins::resolvePin(testkit::userPaths(), "go", deep));
}

TEST_F(PinTree, ToolFilesAfterAnUnusableLine) {
    // A tool line without a version does not end the search in this folder: the tool's own file
    // beside it is tried next.
    writeFile(deep / ".tool-versions", "node\n");
    writeFile(deep / ".nvmrc", "v20.11.0\n");
    auto pin = pins::resolvePin(testkit::userPaths(), "node", deep);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->request, "20.11.0");
    EXPECT_EQ(pin->source, (deep / ".nvmrc").string());

    fs::remove(deep / ".nvmrc");
    writeFile(deep / ".node-version", "# comment\n\n  lts/*  \n20\n");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "lts");

    writeFile(deep / ".python-version", "3.12.1 3.11.0\n");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "python", deep)->request, "3.12.1");
}

TEST_F(PinTree, ByteOrderMarksAndCap) {
    writeFile(deep / ".tool-versions", "\xEF\xBB\xBF\xEF\xBB\xBFnode 21\n");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "21");

    // A node line past the first 4,096 bytes is not seen by lookups.
    writeFile(deep / ".tool-versions", std::string(4095, '#') + "\nnode 19\n" + std::string(900, '#'));
    writeFile(project / ".tool-versions", "node 17\n");
    // The 4095 hashes and the newline fill the 4,096 bytes exactly, so "node 19" starts at the
    // first byte that is not read. The lookup then goes on to the project folder.
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "17");

    // Cut inside a multi-byte character at the cap: the text before it still counts.
    writeFile(deep / ".tool-versions", "node 16\n#" + std::string(4086, 'x') + "\xC3\xA9\xC3\xA9\n");
    // "node 16", its newline and the hash take 9 bytes and the filler 4086, so the first byte of
    // the two-byte character is the last one read. A character split by the cap must not make the
    // file count as invalid UTF-8.
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "16");

    writeFile(deep / ".tool-versions", "node 15\n\xFF\n");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "17"); // not UTF-8: treated as absent
}

TEST_F(PinTree, SymlinksAreReadFoldersAreNot) {
    writeFile(home.root() / "elsewhere", "node 14\n");
    fs::create_symlink(home.root() / "elsewhere", deep / ".tool-versions");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "14");
    fs::remove(deep / ".tool-versions");
    // A folder with a pin file's name counts as no pin, not as an error.
    fs::create_directory(deep / ".tool-versions");
    EXPECT_FALSE(pins::resolvePin(testkit::userPaths(), "node", deep));
}

// A folder of many entries is asked for its pin files by name rather than listed: the
// same answers, a nearer folder still wins, and a folder named like a pin file is none.
TEST_F(PinTree, AFolderOfManyEntriesGivesTheSameAnswers) {
    // The long names make the folder itself large; the size check below confirms that it passes
    // 4,096 bytes.
    for (int i = 0; i < 600; ++i) {
        writeFile(project / fmt::format("file-with-a-long-name-{:04}", i), "");
    }
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 4096) << "the folder is small enough to be listed";
    writeFile(project / ".nvmrc", "v20\n");
    writeFile(project / ".tool-versions", "python 3.11\n");
    // This folder must not answer for ruby, so the lookup has to go on to the file in the home
    // root.
    fs::create_directory(project / ".ruby-version");
    writeFile(home.root() / ".tool-versions", "ruby 3.3\n");
    writeFile(project / "a" / ".python-version", "3.12\n");

    const auto node = pins::resolvePin(testkit::userPaths(), "node", deep);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->request, "20");
    EXPECT_EQ(node->source, (project / ".nvmrc").string());
    const auto python = pins::resolvePin(testkit::userPaths(), "python", deep);
    ASSERT_TRUE(python);
    EXPECT_EQ(python->request, "3.12");
    EXPECT_EQ(python->source, (project / "a" / ".python-version").string());
    const auto ruby = pins::resolvePin(testkit::userPaths(), "ruby", deep);
    ASSERT_TRUE(ruby);
    EXPECT_EQ(ruby->source, (home.root() / ".tool-versions").string());
    EXPECT_FALSE(pins::resolvePin(testkit::userPaths(), "go", deep));
}

TEST_F(PinTree, EnvironmentOverridesAndGlobalFile) {
    writeFile(pins::globalPinsPath(testkit::userPaths()), "node 12\n");
    auto global = pins::resolvePin(testkit::userPaths(), "node", deep);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->request, "12");
    EXPECT_EQ(global->source, pins::globalPinsPath(testkit::userPaths()).string());

    writeFile(deep / ".tool-versions", "node 20\n");
    // An empty variable counts as unset, so the file's 20 is used.
    home.setEnv("QUILLFEN_NODE_VERSION", "");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "20");
    home.setEnv("QUILLFEN_NODE_VERSION", "v22");
    // The variable's value is normalized like any other request, and the source is the word "env"
    // in place of a path.
    EXPECT_EQ(*pins::resolvePin(testkit::userPaths(), "node", deep), (Pin{"node", "22", "env"}));
    // A value that cannot be normalized is passed over and the lookup goes on to the files.
    home.setEnv("QUILLFEN_NODE_VERSION", "22 beta");
    EXPECT_EQ(pins::resolvePin(testkit::userPaths(), "node", deep)->request, "20");
}

TEST_F(PinTree, SharedPinFilesGiveTheSameAnswers) {
    writeFile(project / ".tool-versions", "node 18\n");
    writeFile(deep / ".python-version", "3.11\n");
    writeFile(pins::globalPinsPath(testkit::userPaths()), "go 1.22\nnode 16\n");
    auto paths = testkit::userPaths();
    pins::PinFiles files(paths);
    // The four tools cover a .tool-versions file, a tool's own file, the global file and no pin at
    // all. The shared cache must agree with a fresh lookup on each.
    for (const char* tool : {"node", "python", "go", "ruby"}) {
        EXPECT_EQ(pins::resolvePin(tool, deep, files), pins::resolvePin(testkit::userPaths(), tool, deep)) << tool;
    }
    EXPECT_EQ(pins::resolvePin("go", deep, files)->source, pins::globalPinsPath(testkit::userPaths()).string());
    EXPECT_EQ(pins::resolvePin("python", deep, files)->source, (deep / ".python-version").string());
    // Another start with the same cache walks its own folders.
    EXPECT_EQ(pins::resolvePin("python", project, files), std::nullopt);
    EXPECT_EQ(pins::resolvePin("node", project, files)->source, (project / ".tool-versions").string());
}

TEST_F(PinTree, RelativeStartClimbsWrittenFoldersThenCurrent) {
    writeFile(project / ".tool-versions", "node 11\n");
    // With a null buffer getcwd allocates the result, which is freed below.
    char* old = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(project.c_str()), 0);
    auto pin = pins::resolvePin(testkit::userPaths(), "node", "a/b/c");
    // Restored before any assertion can leave the test, because the working folder belongs to the
    // whole process.
    EXPECT_EQ(::chdir(old), 0);
    ::free(old);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->request, "11");
    // The walk goes a/b/c, a/b, a and then the empty path, so the source stays relative, as the
    // start was written.
    EXPECT_EQ(pin->source, ".tool-versions");
}

// The walk climbs the folders path::parent_path gives, worked out on the text alone.
TEST_F(PinTree, TheWalkClimbsTheFoldersParentPathGives) {
    const auto paths = testkit::userPaths();
    for (const char* start : {"/a/b/c", "/a//b/", "/a/b///", "a/b", "a", "./a", "../x/y/", "/", "", "//", "//x/y"}) {
        std::vector<std::string> expected;
        fs::path dir = start;
        // A path that ends in a slash has no filename, and its first parent would be the same
        // folder without the slash. Dropping the slash up front avoids listing that folder twice;
        // "/" has no relative part and is left alone.
        if (!dir.has_filename() && dir.has_relative_path()) {
            dir = dir.parent_path();
        }
        while (true) {
            expected.push_back(dir.native());
            // A relative path ends at the empty path and an absolute one at the root, which is its
            // own parent. For example, "a/b" gives "a/b", "a" and the empty path.
            if (dir.empty() || dir.parent_path() == dir) {
                break;
            }
            dir = dir.parent_path();
        }
        pins::PinFiles files(paths);
        std::vector<std::string> walked;
        for (const auto& folder : files.folders(start)) {
            walked.push_back(folder.path);
        }
        EXPECT_EQ(walked, expected) << start;
    }
}

// A walk holds only a few folders open: one of 200 folders, each with a pin file, finds the
// pin at its top with room for no more than 64 more descriptors.
TEST_F(PinTree, AVeryDeepWalkDoesNotRunOutOfDescriptors) {
    fs::path folder = project;
    writeFile(folder / ".tool-versions", "node 18\n");
    for (int level = 0; level < 200; ++level) {
        folder /= "d";
        fs::create_directory(folder);
        writeFile(folder / ".tool-versions", "python 3.12\n");
    }
    // Counts the descriptors already open, so the limit leaves the same room whatever the test
    // process holds.
    const auto open = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit tight = before;
    // Only the soft limit is lowered. The hard limit stays, which is what lets the process raise
    // it again afterwards.
    tight.rlim_cur = open + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto pin = pins::resolvePin(testkit::userPaths(), "node", folder);
    // Put back before the result is checked, so a failed lookup does not leave later tests short
    // of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->request, "18");
    EXPECT_EQ(pin->source, (project / ".tool-versions").string());
}

TEST_F(PinTree, GlobalPinReadsWholeFileButNotSystem) {
    // The node line lies past the 4,096 bytes a lookup reads but well within what globalPin reads.
    writeFile(pins::globalPinsPath(testkit::userPaths()), std::string(5000, '#') + "\nnode 22\npython system\n");
    EXPECT_EQ(pins::globalPin(testkit::userPaths(), "node"), "22");
    EXPECT_FALSE(pins::resolvePin(testkit::userPaths(), "node", deep)); // beyond the lookup cap
    // "system" names no version that globalPin could report, so it gives nothing.
    EXPECT_EQ(pins::globalPin(testkit::userPaths(), "python"), std::nullopt);
    // At more than 70,000 bytes the file is too large for globalPin too, which then gives no pin
    // instead of failing.
    writeFile(pins::globalPinsPath(testkit::userPaths()), std::string(70000, '#') + "\nnode 22\n");
    EXPECT_EQ(pins::globalPin(testkit::userPaths(), "node"), std::nullopt);
}

// Turns a refusal into its text so that the tests can compare it; exceptions of other types pass
// through.
std::string writeError(const fs::path& path, const std::string& tool, const std::string& version) {
    try {
        pins::writePin(path, tool, version);
        return "";
    } catch (const Error& e) {
        return e.longText();
    }
}

TEST_F(PinTree, WriteRules) {
    fs::path file = deep / ".tool-versions";
    pins::writePin(file, "node", "22");
    EXPECT_EQ(readFile(file), "node 22\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // A newly created pin file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    writeFile(file, "python 3.12\r\nnode 20\r\n# keep\r\n\r\nnodejs: 21");
    pins::writePin(file, "node", "22");
    // The first node line is replaced where it stands and the later one, under its other name, is
    // removed. Comments and blank lines keep their place, but line endings become plain newlines.
    EXPECT_EQ(readFile(file), "python 3.12\nnode 22\n# keep\n\n");

    writeFile(file, "python 3.12");
    // "system" may be written even though globalPin does not report it. The missing final newline
    // is added first, so the new line does not run into the old one.
    pins::writePin(file, "node", "system");
    EXPECT_EQ(readFile(file), "python 3.12\nnode system\n");

    EXPECT_EQ(writeError(file, "node", "../x"), "invalid version ../x: only letters, digits and . _ + - are allowed");
    // The version is checked before anything is written, so a refusal leaves the file as it was.
    EXPECT_EQ(readFile(file), "python 3.12\nnode system\n");
    // A byte order mark stays in front and does not hide the tool's line.
    writeFile(file, "\xEF\xBB\xBFnode 20\npython 3.12\n");
    pins::writePin(file, "node", "22.11.0");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBFnode 22.11.0\npython 3.12\n");
    pins::writePin(file, "python", "3.13");
    EXPECT_EQ(readFile(file), "\xEF\xBB\xBFnode 22.11.0\npython 3.13\n");
}

TEST_F(PinTree, WriteRefusals) {
    fs::path file = deep / ".tool-versions";
    writeFile(home.root() / "target", "node 20\n");
    fs::create_symlink(home.root() / "target", file);
    // Lookups follow a link, but writePin refuses one and leaves the target unchanged.
    EXPECT_EQ(writeError(file, "node", "22"), file.string() + " is a symlink; not writing through it");
    EXPECT_EQ(readFile(home.root() / "target"), "node 20\n");
    fs::remove(file);

    fs::create_directory(file);
    EXPECT_EQ(writeError(file, "node", "22"), file.string() + " is not a regular file");
    fs::remove(file);

    writeFile(file, std::string(70000, '#'));
    EXPECT_EQ(writeError(file, "node", "22"), file.string() + " is larger than 64 KiB");
    writeFile(file, std::string(65536, '#'));
    // Exactly 65,536 bytes is still accepted. The limit applies to the file as found, since the
    // added line makes the result longer.
    EXPECT_EQ(writeError(file, "node", "22"), "");

    writeFile(file, "node 20\n\xFF\n");
    // Searching from position 0 only tests how the text starts; the rest of the message is left
    // open.
    EXPECT_EQ(writeError(file, "node", "22").rfind("reading " + file.string() + ": ", 0), 0u);
}

TEST_F(PinTree, SetGlobalWritesThroughALink) {
    fs::path real = home.root() / "dotfiles" / "tool-versions";
    writeFile(real, "python 3.12\n");
    fs::create_directories(pins::globalPinsPath(testkit::userPaths()).parent_path());
    fs::create_symlink(real, pins::globalPinsPath(testkit::userPaths()));
    // Unlike writePin on its own, setGlobal accepts a link: it changes the file behind it, keeps
    // the link in place and returns the link's path, not the target's.
    EXPECT_EQ(pins::setGlobal(testkit::userPaths(), "node", "22"), pins::globalPinsPath(testkit::userPaths()));
    EXPECT_TRUE(fs::is_symlink(pins::globalPinsPath(testkit::userPaths())));
    EXPECT_EQ(readFile(real), "python 3.12\nnode 22\n");
}

} // namespace
