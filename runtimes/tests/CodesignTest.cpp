/*
 * Checks team signatures, and the walk over a folder's Mach-O files, with a fake codesign that
 * logs its calls. The fixture puts the fake into a copy of the tool table, builds files under tree
 * and reads the log back, so a test sees which files were checked and with what arguments. No real
 * signature is involved: the files hold little more than magic bytes, and the fake decides the
 * outcome.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/tests/FakeCodesign.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::platform::MacTool;
using quillfen::platform::ToolPaths;
using testkit::failure;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

// The literals join into one single argument with the team inside the text, so it fits only calls
// made for EQHXZ8M8AV.
const std::string kRequirement =
    "-R=anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and certificate "
    "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = \"EQHXZ8M8AV\"";

class FakeCodesign : public ::testing::Test {
protected:
    // Has to stay first, because the paths below are built from it in declaration order.
    qtest::TempHome home;
    fs::path log = home.root() / "codesign.log";
    fs::path fake = home.root() / "codesign";
    ToolPaths tools = ToolPaths::standard().with(MacTool::codesign, fake);
    fs::path tree = home.root() / "tree";

    void SetUp() override {
        testkit::writeFakeCodesign(fake, log);
        fs::create_directories(tree);
    }

    std::vector<std::string> calls() {
        std::vector<std::string> out;
        // No log means the fake has not run, which is an answer and not an error.
        if (!fs::exists(log)) {
            return out;
        }
        std::string text = qtest::readFile(log);
        for (size_t start = 0; start < text.size();) {
            size_t nl = text.find('\n', start);
            out.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    }
    // The checked file of each call.
    std::set<std::string> checked() {
        std::set<std::string> out;
        for (const auto& call : calls()) {
            // The path is the last tab-separated field of the call; a file at bin/deno under tree
            // comes out as bin/deno.
            out.insert(fs::path(call.substr(call.rfind('\t') + 1)).lexically_relative(tree).string());
        }
        return out;
    }
    // The name is relative to tree and may climb out of it, as ../outside does; missing parent
    // folders are made.
    void file(const std::string& name, const std::string& bytes) {
        fs::create_directories((tree / name).parent_path());
        qtest::writeFile(tree / name, bytes);
    }
};

TEST_F(FakeCodesign, RunsCodesignWithTheTeamRequirementAndNamesTheFileInTheProof) {
    file("bin/deno", "\xCF\xFA\xED\xFE rest");
    EXPECT_EQ(codesign::verifyTeam(tree / "bin/deno", "EQHXZ8M8AV", tools),
              "deno: Developer ID Application signature of team EQHXZ8M8AV (codesign --verify --strict)");
    ASSERT_EQ(calls().size(), 1u);
    // The logged line begins with the environment setting, so this also pins LC_ALL=C, which keeps
    // messages in their untranslated wording.
    EXPECT_EQ(calls()[0], "LC_ALL=C\t--verify\t--strict\t" + kRequirement + "\t" + (tree / "bin/deno").string());
    // A path without a file name is named whole.
    EXPECT_EQ(codesign::verifyTeam("/", "EQHXZ8M8AV", tools),
              "/: Developer ID Application signature of team EQHXZ8M8AV (codesign --verify --strict)");
}

TEST_F(FakeCodesign, RefusesMalformedTeamsBeforeRunningAnything) {
    file("bin/go", "\xCF\xFA\xED\xFE");
    // Nine characters, ten with a hyphen, eleven, and none at all. The team becomes part of the
    // requirement text, so its form is settled before codesign is started and the log stays empty.
    for (std::string team : {"EQHXZ8M8A", "EQHXZ8M8A-", "EQHXZ8M8AVX", ""}) {
        EXPECT_EQ(failure([&] { codesign::verifyTeam(tree / "bin/go", team, tools); }),
                  team + " is not an Apple team identifier");
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(FakeCodesign, RefusalCarriesCodesignsOwnExplanation) {
    file("unsigned-tool", "\xCA\xFE\xBA\xBE");
    const std::string path = (tree / "unsigned-tool").string();
    EXPECT_EQ(failure([&] { codesign::verifyTeam(path, "7FRXF46ZSN", tools); }),
              path + " is not signed by Developer ID team 7FRXF46ZSN: " + path + ": code object is not signed at all");
}

TEST_F(FakeCodesign, WithoutCodesignTheCheckFailsClosed) {
    file("bin/go", "\xCF\xFA\xED\xFE");
    auto missing = ToolPaths::standard().with(MacTool::codesign, home.root() / "absent/codesign");
    EXPECT_EQ(failure([&] { codesign::verifyTeam(tree / "bin/go", "EQHXZ8M8AV", missing); }),
              "running codesign: No such file or directory (os error 2)");
    // The shipped table names the macOS path, which this system does not have.
    EXPECT_EQ(ToolPaths::standard().path(MacTool::codesign), "/usr/bin/codesign");
}

TEST_F(FakeCodesign, WalkChecksEveryMachOFileAndNothingElse) {
    file("universal", "\xCA\xFE\xBA\xBE....");
    file("universal64", "\xCA\xFE\xBA\xBF....");
    file("arm64", "\xCF\xFA\xED\xFE....");
    file("x86_64", "\xCF\xFA\xED\xFE");
    file("big-endian32", "\xFE\xED\xFA\xCE....");
    file("lib/deep/thin32", "\xCE\xFA\xED\xFE");
    file("lib/deep/big64", "\xFE\xED\xFA\xCF");
    // Java class files begin with the same four bytes as universal binaries, and the walk goes by
    // the magic, so this one is checked too.
    file("Main.class", "\xCA\xFE\xBA\xBE\x00\x00\x00\x34");
    file("script.sh", "#!/bin/sh\n");
    file("notes.txt", "hello world");
    file("short", "\xCF\xFA\xED");
    file("empty", "");
    fs::create_symlink(tree / "arm64", tree / "link-to-arm64");
    fs::create_symlink(home.root() / "outside", tree / "link-outside");
    // Gives link-outside a Mach-O file to point at. Neither link is followed: this file stays
    // unchecked and arm64 counts once, which leaves 8.
    file("../outside", "\xCF\xFA\xED\xFE");
    EXPECT_EQ(codesign::verifyMachoFiles(tree, "EQHXZ8M8AV", tools), 8u);
    EXPECT_EQ(checked(), (std::set<std::string>{"universal", "universal64", "arm64", "x86_64", "big-endian32",
                                                "lib/deep/thin32", "lib/deep/big64", "Main.class"}));
}

TEST_F(FakeCodesign, WalkStopsAtTheFirstRefusalAndNeedsOneMachOFile) {
    file("bin/tool", "#!/bin/sh\n");
    // A folder without a Mach-O file is an error and not a count of 0, so a wrong folder cannot
    // pass as checked.
    EXPECT_EQ(failure([&] { codesign::verifyMachoFiles(tree, "EQHXZ8M8AV", tools); }),
              tree.string() + " holds no Mach-O file to check");
    // The same four bytes pass in the x86_64 file of the walk test, so the refusal comes from the
    // fake and not from the content.
    file("bin/unsigned-helper", "\xCF\xFA\xED\xFE");
    const std::string path = (tree / "bin/unsigned-helper").string();
    EXPECT_EQ(failure([&] { codesign::verifyMachoFiles(tree, "EQHXZ8M8AV", tools); }),
              path + " is not signed by Developer ID team EQHXZ8M8AV: " + path +
                  ": code object is not signed at all");
    EXPECT_EQ(failure([&] { codesign::verifyMachoFiles(tree / "missing", "EQHXZ8M8AV", tools); }),
              "reading " + (tree / "missing").string() + ": No such file or directory (os error 2)");
}

TEST(CodesignMagic, MachOMagicTable) {
    EXPECT_TRUE(codesign::isMachoMagic("\xCA\xFE\xBA\xBE"));
    EXPECT_TRUE(codesign::isMachoMagic("\xCF\xFA\xED\xFE"));
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_FALSE(codesign::isMachoMagic("\x7F" "ELF"));
    EXPECT_FALSE(codesign::isMachoMagic("\xCF\xFA\xED"));
    // The universal magic with its bytes reversed is not accepted, although the walk test takes
    // the 64-bit thin magic in both orders.
    EXPECT_FALSE(codesign::isMachoMagic("\xBE\xBA\xFE\xCA"));
}

} // namespace
