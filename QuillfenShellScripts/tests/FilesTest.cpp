#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "QuillfenShellScripts/PrivateFile.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "platform/MessageError.hpp"
#include "platform/SystemError.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using test::backupsOf;
using test::modeOf;
using testing::readFile;
using testing::writeFile;

const MarkedBlock block("#", "quillfen");

TEST(MarkedBlock, MarkerLines) {
    EXPECT_EQ(block.start(), "# >>> quillfen >>>");
    EXPECT_EQ(block.end(), "# <<< quillfen <<<");
}

TEST(MarkedBlock, Upsert) {
    struct Case {
        const char* name;
        std::string text, body, expected;
    } cases[] = {
        {"empty text", "", "B\n", "# >>> quillfen >>>\nB\n# <<< quillfen <<<\n"},
        {"appends after final line feed", "abc\n", "B", "abc\n# >>> quillfen >>>\nB\n# <<< quillfen <<<\n"},
        {"no final line feed gets one and the mark", "abc", "B",
         "abc\n# >>> quillfen >>> (newline added)\nB\n# <<< quillfen <<<\n"},
        {"empty body is one empty line", "", "", "# >>> quillfen >>>\n\n# <<< quillfen <<<\n"},
        {"replaces in place and keeps the mark", "x\n# >>> quillfen >>> (newline added)\nold\n# <<< quillfen <<<\ny\n",
         "new\n", "x\n# >>> quillfen >>> (newline added)\nnew\n# <<< quillfen <<<\ny\n"},
        {"start line with trailing space is no start", "# >>> quillfen >>> \nold\n# <<< quillfen <<<\n", "B",
         "# >>> quillfen >>> \nold\n# <<< quillfen <<<\n# >>> quillfen >>>\nB\n# <<< quillfen <<<\n"},
        {"only the first of two blocks", "# >>> quillfen >>>\n1\n# <<< quillfen <<<\n# >>> quillfen >>>\n2\n# <<< quillfen <<<\n",
         "N", "# >>> quillfen >>>\nN\n# <<< quillfen <<<\n# >>> quillfen >>>\n2\n# <<< quillfen <<<\n"},
        {"CRLF markers are not lines and CRLF is no final line feed",
         "# >>> quillfen >>>\r\nold\r\n# <<< quillfen <<<\r\n", "B",
         "# >>> quillfen >>>\r\nold\r\n# <<< quillfen <<<\r\n\n# >>> quillfen >>> (newline added)\nB\n# <<< quillfen <<<\n"},
        {"end line without line feed", "# >>> quillfen >>>\nold\n# <<< quillfen <<<", "B",
         "# >>> quillfen >>>\nB\n# <<< quillfen <<<\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block.upsert(c.body, c.text), c.expected) << c.name;
    }
}

TEST(MarkedBlock, LoneStartLineJoinsTheNextAppendedBlock) {
    std::string text = "a\n# >>> quillfen >>>\nmine\n";
    EXPECT_FALSE(block.find(text));
    std::string once = block.upsert("B", text);
    EXPECT_EQ(once, text + "# >>> quillfen >>>\nB\n# <<< quillfen <<<\n");
    auto found = block.find(once);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->begin, 2u);
    EXPECT_EQ(block.remove(once), "a\n");
}

TEST(MarkedBlock, StrayStartLine) {
    const struct {
        const char* name;
        std::string text;
        std::optional<size_t> line;
    } cases[] = {
        {"no markers", "a\nb\n", std::nullopt},
        {"one block", "a\n# >>> quillfen >>>\nB\n# <<< quillfen <<<\n", std::nullopt},
        {"two whole blocks", "# >>> quillfen >>>\n# <<< quillfen <<<\n# >>> quillfen >>>\n# <<< quillfen <<<",
         std::nullopt},
        {"lone end line", "# <<< quillfen <<<\na\n", std::nullopt},
        {"other block's start line", "# >>> quillfen first >>>\na\n", std::nullopt},
        {"start line without end", "a\n# >>> quillfen >>>\nmine\n", 2},
        {"start line as the last line", "a\n# >>> quillfen >>>", 2},
        {"two start lines before an end",
         "# >>> quillfen >>>\nmine\n# >>> quillfen >>>\nB\n# <<< quillfen <<<\n", 1},
        {"start line hidden in a CR LF line is no start line", "# >>> quillfen >>>\r\nmine\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block.strayStartLine(c.text), c.line) << c.name;
    }
}

TEST(MarkedBlock, TextEndingInALoneCarriageReturnStillShowsItsBlock) {
    std::string with = block.upsert("B", "a\r");
    EXPECT_EQ(with, "a\r\n\n# >>> quillfen >>> (newline added after a CR)\nB\n# <<< quillfen <<<\n");
    EXPECT_TRUE(block.find(with));
    EXPECT_EQ(block.upsert("B", with), with);
    EXPECT_EQ(block.upsert("C", with), "a\r\n\n# >>> quillfen >>> (newline added after a CR)\nC\n# <<< quillfen <<<\n");
    EXPECT_EQ(block.remove(with), "a\r");
}

TEST(MarkedBlock, InsertsAtPositionOnlyWithoutBlock) {
    EXPECT_EQ(block.upsert("B", "one\ntwo\n", 4), "one\n# >>> quillfen >>>\nB\n# <<< quillfen <<<\ntwo\n");
}

TEST(MarkedBlock, RemoveRestoresWhatAnAppendChanged) {
    for (std::string original : {"", "abc", "abc\n", "a\r\nb\r\n", "x\n\n", "a\r", "a\r\n", "\r"}) {
        std::string with = block.upsert("body", original);
        EXPECT_EQ(block.remove(with), original) << original;
    }
    EXPECT_FALSE(block.remove("no block here\n"));
}

TEST(UserFile, UpdateWithoutCreateLeavesAMissingFileAlone) {
    testing::TempHome home;
    UserFile file(home.home() / "rc");
    bool called = false;
    auto update = file.update(std::chrono::system_clock::now(), {}, [&](const std::string&) {
                                  called = true;
                                  return std::optional<std::string>("x");
                              });
    EXPECT_EQ(update, UserFile::Update::unchanged());
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(file.url()));

    const UserFile::UpdateRules create{.missing = UserFile::UpdateRules::Missing::create,
                                       .isEmpty = {},
                                       .removalBackup = UserFile::UpdateRules::RemovalBackup::make};
    update = file.update(std::chrono::system_clock::now(), create,
                         [](const std::string& old) { return std::optional<std::string>(old + "x\n"); });
    EXPECT_EQ(update, UserFile::Update::written(std::nullopt));
    EXPECT_EQ(readFile(file.url()), "x\n");
}

TEST(UserFile, UpdateToEmptyRemovesWithOrWithoutBackup) {
    using RemovalBackup = UserFile::UpdateRules::RemovalBackup;
    for (RemovalBackup removalBackup : {RemovalBackup::make, RemovalBackup::skip}) {
        const bool backUpRemoval = removalBackup == RemovalBackup::make;
        testing::TempHome home;
        fs::path path = home.home() / "rc";
        writeFile(path, "content\n");
        auto update = UserFile(path).update(
            std::chrono::system_clock::now(),
            {.missing = UserFile::UpdateRules::Missing::leave,
             .isEmpty = [](const std::string& t) { return t.empty(); },
             .removalBackup = removalBackup},
            [](const std::string&) { return std::optional<std::string>(""); });
        EXPECT_EQ(update.kind, UserFile::Update::Kind::removed);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(backupsOf(path).size(), backUpRemoval ? 1u : 0u);
        EXPECT_EQ(update.backup.has_value(), backUpRemoval);
        if (backUpRemoval) {
            EXPECT_EQ(readFile(*update.backup), "content\n");
        }
    }
}

TEST(UserFile, WritesThroughALinkKeepingTheTargetsMode) {
    testing::TempHome home;
    fs::path target = home.home() / "dotfiles/zshrc";
    writeFile(target, "old\n");
    ::chmod(target.c_str(), 0640);
    fs::path link = home.home() / ".zshrc";
    fs::create_symlink("dotfiles/zshrc", link);

    auto update = UserFile(link).update(std::chrono::system_clock::now(), {},
                                        [](const std::string&) { return std::optional<std::string>("new\n"); });
    ASSERT_EQ(update.kind, UserFile::Update::Kind::written);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "dotfiles/zshrc");
    EXPECT_EQ(readFile(target), "new\n");
    EXPECT_EQ(modeOf(target), 0640u);
    // The backup is a regular file named after the link, holding the old text.
    ASSERT_TRUE(update.backup);
    EXPECT_EQ(update.backup->parent_path(), home.home());
    EXPECT_TRUE(update.backup->filename().string().starts_with(".zshrc.quillfen-backup-"));
    EXPECT_FALSE(fs::is_symlink(*update.backup));
    EXPECT_EQ(readFile(*update.backup), "old\n");

    UserFile(link).remove();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(target));
}

TEST(UserFile, BackupsWithinOneSecondAreAllKept) {
    testing::TempHome home;
    fs::path path = home.home() / ".zshrc";
    auto date = std::chrono::system_clock::now();
    std::vector<fs::path> made;
    for (std::string text : {"one\n", "two\n", "three\n"}) {
        writeFile(path, text);
        made.push_back(UserFile(path).backUp(date));
    }
    std::string stamp = UserFile::backupStamp(date);
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[8], '-');
    EXPECT_EQ(made[0], home.home() / (".zshrc.quillfen-backup-" + stamp));
    EXPECT_EQ(made[1], home.home() / (".zshrc.quillfen-backup-" + stamp + "-2"));
    EXPECT_EQ(made[2], home.home() / (".zshrc.quillfen-backup-" + stamp + "-3"));
    EXPECT_EQ(readFile(made[0]), "one\n");
    EXPECT_EQ(readFile(made[1]), "two\n");
    EXPECT_EQ(readFile(made[2]), "three\n");
}

// A full disk: the backup that could not be written whole is not left behind.
TEST(UserFile, ABackupThatCouldNotBeWrittenGoes) {
    testing::TempHome home;
    fs::path path = home.home() / ".zshrc";
    writeFile(path, std::string(4096, 'x'));
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto* const oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(UserFile(path).backUp(std::chrono::system_clock::now()), platform::SystemError);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(backupsOf(path), std::vector<fs::path>{});
}

// A file made read-only stays as it is, with no backup beside it.
TEST(UserFile, AReadOnlyFileIsRefused) {
    testing::TempHome home;
    fs::path path = home.home() / ".zshrc";
    writeFile(path, "mine\n");
    ::chmod(path.c_str(), 0444);
    UserFile::UpdateRules rules;
    const auto change = [](const std::string& text) { return std::optional<std::string>(text + "more\n"); };
    try {
        UserFile(path).update(std::chrono::system_clock::now(), rules, change);
        ADD_FAILURE() << "no refusal";
    } catch (const platform::MessageError& error) {
        EXPECT_EQ(error.message(), path.string() + " is read-only");
    }
    EXPECT_THROW(UserFile(path).write("other\n"), platform::MessageError);
    EXPECT_EQ(readFile(path), "mine\n");
    EXPECT_EQ(backupsOf(path), std::vector<fs::path>{});
}

TEST(UserFile, BackupNeverFollowsALinkPlantedAtItsName) {
    testing::TempHome home;
    fs::path path = home.home() / ".zshrc";
    writeFile(path, "mine\n");
    writeFile(home.home() / "victim", "keep\n");
    auto date = std::chrono::system_clock::now();
    fs::create_symlink(home.home() / "victim", home.home() / (".zshrc.quillfen-backup-" + UserFile::backupStamp(date)));
    fs::path backup = UserFile(path).backUp(date);
    EXPECT_EQ(readFile(home.home() / "victim"), "keep\n");
    EXPECT_EQ(readFile(backup), "mine\n");
}

TEST(UserFile, NewFileGetsTheProcessDefaultMode) {
    testing::TempHome home;
    mode_t old = ::umask(027);
    UserFile(home.home() / "sub/new").write("x");
    ::umask(old);
    EXPECT_EQ(modeOf(home.home() / "sub/new"), 0640u);
    EXPECT_EQ(readFile(home.home() / "sub/new"), "x");
}

TEST(UserFile, TextIsNothingForNonUtf8) {
    testing::TempHome home;
    writeFile(home.home() / "bad", "\xff\xfe");
    EXPECT_FALSE(UserFile(home.home() / "bad").text());
    EXPECT_FALSE(UserFile(home.home() / "missing").text());
}

TEST(PrivateFile, WritesMode0600AndJson) {
    testing::TempHome home;
    fs::path path = home.config() / "quillfen/deep/file.json";
    writeFile(path, "x");
    ::chmod(path.c_str(), 0644);
    PrivateFile::writeJSON(nlohmann::json{{"b", "a/b"}, {"a", 1}}, path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readFile(path), "{\n  \"a\" : 1,\n  \"b\" : \"a/b\"\n}");
}

} // namespace
} // namespace quillfen::shell
