/*
 * Pins the behaviour of the tab title design as a plain value, then of the store that keeps it on
 * disk. A design comes from JSON or a constructor, is normalised, can be edited, and compiles to a
 * small line-based text, or to nothing when no title is wanted. The store saves the design as JSON
 * beside that compiled text and changes a generation stamp when the compiled result changes. Tests
 * share no state: each makes its own design or its own temporary home, so they can run in any
 * order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "platform/Json.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using Kind = TabTitleDesign::Kind;
using Part = TabTitleDesign::Part;
using testing::readFile;
using testing::writeFile;

// Reduces parts to their ids, so a test can check order and presence without spelling out each
// part's other fields.
std::vector<std::string> ids(const std::vector<Part>& parts) {
    std::vector<std::string> result;
    for (const auto& part : parts) {
        result.push_back(part.id);
    }
    return result;
}

TabTitleDesign decoded(const std::string& json) { return TabTitleDesign::decode(json); }

TEST(TabTitleDesign, Standard) {
    const auto& standard = TabTitleDesign::standard();
    EXPECT_FALSE(standard.isOn);
    EXPECT_EQ(standard.separator, " \u2014 ");
    EXPECT_EQ(ids(standard.parts), (std::vector<std::string>{"folder", "command", "gitBranch", "user", "host"}));
    EXPECT_EQ(ids(standard.shownParts()), (std::vector<std::string>{"folder", "command"}));
}

TEST(TabTitleDesign, LenientDecoding) {
    // An empty list is not the same as a missing one: the five built-in parts are filled in
    // switched off, with gitBranch before command, while a missing list gives the standard parts
    // and their order.
    EXPECT_EQ(ids(decoded(R"({"parts": []})").parts),
              (std::vector<std::string>{"folder", "gitBranch", "command", "user", "host"}));
    EXPECT_TRUE(decoded(R"({"parts": []})").shownParts().empty());
    EXPECT_EQ(decoded(R"({"isOn": true})").parts, TabTitleDesign::standard().parts);
    // Null counts as absent and unknown keys are ignored, whereas a value of the wrong type, as
    // below, rejects the whole document.
    EXPECT_EQ(decoded(R"({"isOn": null, "separator": null, "folders": null, "parts": null, "extra": 1})"),
              TabTitleDesign::standard());
    EXPECT_THROW(decoded(R"({"isOn": "yes"})"), std::invalid_argument);
    EXPECT_THROW(decoded(R"({"folders": "3"})"), std::invalid_argument);
    EXPECT_THROW(decoded("not json"), std::invalid_argument);

    // Entries are dropped one by one without failing the rest: an id that doesn't fit its kind, a
    // repeated id, an unknown kind, a text number that is zero, empty or not in plain decimal
    // form, and a part lacking a field. An extra field does no harm.
    auto design = decoded(R"({"parts": [
        {"id": "dir", "kind": "folder", "isOn": true, "icon": "", "text": ""},
        {"id": "user", "kind": "user", "isOn": true, "icon": "", "text": ""},
        {"id": "user", "kind": "user", "isOn": false, "icon": "x", "text": ""},
        {"id": "clock", "kind": "clock", "isOn": true, "icon": "", "text": ""},
        {"id": "text-01", "kind": "text", "isOn": true, "icon": "", "text": "a"},
        {"id": "text-+1", "kind": "text", "isOn": true, "icon": "", "text": "a"},
        {"id": "text-0", "kind": "text", "isOn": true, "icon": "", "text": "a"},
        {"id": "text-", "kind": "text", "isOn": true, "icon": "", "text": "a"},
        {"id": "text-12", "kind": "text", "isOn": true, "icon": "", "text": "twelve"},
        {"id": "host", "kind": "host", "isOn": true, "icon": ""},
        {"id": "command", "kind": "command", "isOn": true, "icon": "", "text": "", "more": 1}
    ]})");
    // The survivors user, text-12 and command keep their order, then the missing built-ins folder,
    // gitBranch and host follow. The host entry was dropped for its missing text, which is why it
    // comes last and not before command.
    EXPECT_EQ(ids(design.parts),
              (std::vector<std::string>{"user", "text-12", "command", "folder", "gitBranch", "host"}));
    // The first of the two user entries wins, so the part stays on; folder at index 3 was filled
    // in and is therefore off.
    EXPECT_TRUE(design.parts[0].isOn);
    EXPECT_FALSE(design.parts[3].isOn);
}

TEST(TabTitleDesign, NormalisesValues) {
    // Folder counts are clamped to 0 through 20, and a float with a whole value is accepted.
    EXPECT_EQ(decoded(R"({"folders": -3})").folders, 0);
    EXPECT_EQ(decoded(R"({"folders": 99})").folders, 20);
    EXPECT_EQ(decoded(R"({"folders": 4.0})").folders, 4);
    EXPECT_EQ(TabTitleDesign::cleanText("a\tb\nc\u0085d\x7f"), "abcd");
    std::string fifty(50, 'x');
    EXPECT_EQ(TabTitleDesign::cleanText(fifty), std::string(40, 'x'));
    // A flag is one character.
    std::string flags;
    // Each flag is two code points of four bytes, so 45 flags take 360 bytes and the 40 that are
    // kept take 320. Counting bytes or code points would cut too early.
    for (int i = 0; i < 45; ++i) {
        flags += "\U0001F1EB\U0001F1F7";
    }
    EXPECT_EQ(TabTitleDesign::cleanText(flags), flags.substr(0, 40 * 8));
    // The constructor cleans values as well. Only the escape byte is removed from the icon, so the
    // rest of the sequence stays as ordinary text.
    TabTitleDesign design(true, "\t|\n", 2, {Part(std::nullopt, Kind::folder, true, "\x1b[31m", "")});
    EXPECT_EQ(design.separator, "|");
    EXPECT_EQ(design.parts[0].icon, "[31m");
}

TEST(TabTitleDesign, Editing) {
    TabTitleDesign design = TabTitleDesign::standard();
    EXPECT_EQ(design.addTextPart("hi\n"), "text-1");
    EXPECT_EQ(design.parts.back(), Part("text-1", Kind::text, true, "", "hi"));
    EXPECT_EQ(design.addTextPart("b"), "text-2");
    EXPECT_EQ(design.addTextPart("c"), "text-3");
    design.removeTextPart("text-2");
    // The lowest free number is reused: with text-1 and text-3 taken the new part becomes text-2,
    // yet it goes to the end of the list.
    EXPECT_EQ(design.addTextPart("d"), "text-2");
    auto before = design;
    // Built-in parts can't be removed, only hidden, so this call changes nothing.
    design.removeTextPart("folder");
    EXPECT_EQ(design, before);

    using Side = TabTitleDesign::Side;
    // Shown: folder, command, text-1, text-3, text-2.
    EXPECT_EQ(design.neighbour("folder", Side::before), std::nullopt);
    EXPECT_EQ(design.neighbour("gitBranch", Side::after), std::nullopt);
    EXPECT_EQ(design.neighbour("command", Side::before), "folder");
    EXPECT_EQ(design.neighbour("command", Side::after), "text-1");
    // Moving swaps with the nearest shown part, here command at index 1 with text-1 at index 5.
    design.move("text-1", Side::before);
    // Hidden parts between the swapped ones stay where they are.
    EXPECT_EQ(ids(design.parts),
              (std::vector<std::string>{"folder", "text-1", "gitBranch", "user", "host", "command", "text-3", "text-2"}));

    // Listed ids come first in the given order, unknown ones are skipped, and unlisted parts
    // follow in their previous order.
    design.reorder({"host", "nothing", "folder"});
    EXPECT_EQ(ids(design.parts),
              (std::vector<std::string>{"host", "folder", "text-1", "gitBranch", "user", "command", "text-3", "text-2"}));
}

TEST(TabTitleDesign, CompiledText) {
    TabTitleDesign standardOn = TabTitleDesign::standard();
    standardOn.isOn = true;
    // After the header and separator lines comes one line per shown part, its fields split by
    // \x1f. The literal is broken before the 0 because a hex escape would otherwise take that
    // digit in.
    EXPECT_EQ(standardOn.compiledText(),
              "quillfen-tab-title 1\n \xE2\x80\x94 \ndir\x1f\x1f" "0\ncommand\x1f\x1f\n");
    EXPECT_EQ(TabTitleDesign::standard().compiledText(), std::nullopt);

    // Being on is not enough: with no part shown there is nothing to compile.
    TabTitleDesign allHidden(true, "", 0, {});
    for (auto& part : allHidden.parts) {
        part.isOn = false;
    }
    EXPECT_EQ(allHidden.compiledText(), std::nullopt);

    TabTitleDesign custom(true, "", 3,
                          {Part(std::nullopt, Kind::gitBranch, true, "\xEE\x82\xA0"), Part(std::nullopt, Kind::folder, true),
                           Part("text-1", Kind::text, true), Part("text-2", Kind::text, true, "*", "prod")});
    EXPECT_EQ(custom.compiledText(), "quillfen-tab-title 1\n\n"
                                     "git_branch\x1f\xEE\x82\xA0\x1f\n"
                                     "dir\x1f\x1f" "3\n"
                                     "text\x1f\x1f\n"
                                     "text\x1f*\x1fprod\n");
}

TEST(TabTitleDesign, JsonRoundTrip) {
    TabTitleDesign design(true, " | ", 2, {Part("text-4", Kind::text, true, "i", "t")});
    EXPECT_EQ(TabTitleDesign::fromJson(design.toJson()), design);
    // The round trip alone would still pass if a key were renamed in both directions, so the
    // written keys are checked too.
    EXPECT_EQ(design.toJson()["parts"][0],
              (nlohmann::json{{"id", "text-4"}, {"kind", "text"}, {"isOn", true}, {"icon", "i"}, {"text", "t"}}));
}

// Members are initialised in declaration order, so home and clock must stay above the store and
// the paths built from them.
struct StoreFixture {
    testing::TempHome home;
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>();
    TabTitleStore store{platform::UserPaths(test::environmentOf(home)), clock};
    fs::path compiled = home.config() / "quillfen/shell/tab-title";
    fs::path generation = home.config() / "quillfen/shell/generation";
};

TEST(TabTitleStore, Paths) {
    StoreFixture f;
    EXPECT_EQ(f.store.designFile, f.home.config() / "quillfen/tab-title.json");
    EXPECT_EQ(f.store.compiledFile(), f.compiled);
}

TEST(TabTitleStore, SaveCompilesAndIdenticalSecondSaveBumpsNothing) {
    StoreFixture f;
    fs::create_directories(f.compiled.parent_path());
    TabTitleDesign design = TabTitleDesign::standard();
    design.isOn = true;
    EXPECT_TRUE(f.store.save(design));
    EXPECT_EQ(readFile(f.compiled), *design.compiledText());
    EXPECT_EQ(test::modeOf(f.compiled), 0600u);
    EXPECT_EQ(test::modeOf(f.store.designFile), 0600u);
    EXPECT_EQ(readFile(f.store.designFile), platform::prettyJson(design.toJson()));
    std::string stamp = readFile(f.generation);
    // Stamped at the clock's date, not the machine's.
    EXPECT_TRUE(stamp.starts_with("1767225600000-")) << stamp;
    struct stat before {};
    ::stat(f.compiled.c_str(), &before);

    EXPECT_FALSE(f.store.save(design));
    struct stat after {};
    ::stat(f.compiled.c_str(), &after);
    // Equal contents couldn't reveal a rewrite, but a file replaced by renaming another over it
    // would have a new inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(f.generation), stamp);
    EXPECT_EQ(f.store.load(), design);

    // Off removes the compiled file and bumps; off again changes nothing.
    design.isOn = false;
    EXPECT_TRUE(f.store.save(design));
    EXPECT_FALSE(fs::exists(f.compiled));
    EXPECT_NE(readFile(f.generation), stamp);
    EXPECT_FALSE(f.store.save(design));
}

TEST(TabTitleStore, LoadAndRebuild) {
    StoreFixture f;
    EXPECT_EQ(f.store.load(), TabTitleDesign::standard());
    EXPECT_FALSE(f.store.rebuild());
    // With no design file the standard design applies, which is off, so a leftover compiled file
    // has to go and that counts as a change.
    writeFile(f.compiled, "stale");
    EXPECT_TRUE(f.store.rebuild());
    EXPECT_FALSE(fs::exists(f.compiled));

    writeFile(f.store.designFile, "{broken");
    EXPECT_EQ(f.store.load(), TabTitleDesign::standard());
    // Written directly instead of through save, so rebuild must compile what it reads from disk.
    // The empty separator still takes up a line of its own in the result.
    writeFile(f.store.designFile, R"({"isOn": true, "separator": "", "parts": [
        {"id": "user", "kind": "user", "isOn": true, "icon": "", "text": ""}]})");
    EXPECT_TRUE(f.store.rebuild());
    EXPECT_EQ(readFile(f.compiled), "quillfen-tab-title 1\n\nuser\x1f\x1f\n");
    EXPECT_FALSE(f.store.rebuild());
}

TEST(TabTitleStore, FailedDesignWriteLeavesTheCompiledFile) {
    StoreFixture f;
    writeFile(f.compiled, "old");
    // A folder where the design file should be makes the write fail.
    fs::create_directories(f.store.designFile);
    // This design is off, so a successful save would delete the compiled file. Finding "old"
    // intact shows that a failed design write stops the save before that step.
    TabTitleDesign design = TabTitleDesign::standard();
    EXPECT_ANY_THROW(f.store.save(design));
    EXPECT_EQ(readFile(f.compiled), "old");
}

} // namespace
} // namespace quillfen::shell
