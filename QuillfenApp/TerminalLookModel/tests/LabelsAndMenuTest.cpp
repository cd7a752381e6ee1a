/*
 * Exercises the label lookups, the bindings that read and write the look model, and the choice of
 * menu for a target. An edit through a binding changes the model at once and leaves a save
 * pending; settle() then moves the clock and runs the posted tasks until no save is pending, after
 * which the design file can be read back. Scopes inside one test share the same model, so a later
 * scope starts from what the earlier one left.
 */
#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

#include <gmock/gmock.h>

#include "LookFixture.hpp"

using namespace quillfen;
using namespace quillfen::terminallook;
using prompt::PromptDesign;
using Kind = Block::Kind;
using colors::SyntaxRole;
namespace fs = std::filesystem;

namespace {

class LookBindingTest : public fixture::LookTest {};

} // namespace

TEST(LookLabelsTest, KindsAndRolesHaveTheirNames) {
    struct Case {
        Kind kind;
        std::string_view label;
        std::string_view help;
    };
    const std::vector<Case> cases{
        {Kind::user, "User name", "Who you are logged in as"},
        {Kind::host, "Computer name", "The machine's name"},
        {Kind::folder, "Folder", "Where you are"},
        {Kind::gitBranch, "Git branch", "In a git repository"},
        {Kind::gitState, "Git operation", "rebase, merge, cherry-pick \u2026 while one is going on"},
        {Kind::gitStatus, "Git changes", "! changed  + staged  ? new  \u21E1 ahead  \u21E3 behind"},
        {Kind::language, "Language version", "Node.js, Python, Rust, Go, Swift \u2026 in a project's folder"},
        {Kind::venv, "Python environment", "The active virtual environment"},
        {Kind::duration, "How long the last command took", "After slow commands"},
        {Kind::time, "Clock", "The time of day"},
        {Kind::status, "Exit code", "After a command that failed"},
        {Kind::jobs, "Background jobs", "How many there are"},
        {Kind::text, "Text", ""},
    };
    // The size check has to end the test, because the loop indexes allKinds by position in the
    // table. A kind added without a row here fails at this point.
    ASSERT_EQ(cases.size(), Block::allKinds.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].kind, Block::allKinds[i]);
        EXPECT_EQ(label(cases[i].kind), cases[i].label);
        EXPECT_EQ(help(cases[i].kind), cases[i].help) << cases[i].label;
    }
    const std::vector<std::string_view> roles{"Commands", "Shell words", "Quoted text", "Variables", "Options",
                                              "Comments", "Unknown commands", "Patterns", "Separators", "Suggestions"};
    std::vector<std::string_view> labels;
    for (SyntaxRole role : colors::syntaxrole::allCases()) {
        labels.push_back(label(role));
    }
    // Compared as whole lists, so the order of allCases() counts as much as the wording.
    EXPECT_EQ(labels, roles);
}

TEST_F(LookBindingTest, BlockBindingsReadAndWriteTheFirstBlockOnly) {
    {
        // a block field is read and written on the first block with the id
        look->editDesign([](PromptDesign& design) {
            // Both parts get the same id on purpose: the lookup has to settle on the first, and
            // the second shows whether a write went too far.
            design.blocks.push_back(Block(Kind::text, "twin"));
            design.blocks.back().text = "first";
            design.blocks.push_back(Block(Kind::text, "twin"));
            design.blocks.back().text = "second";
        });
        // Taken after the twins were added, so the comparison below sees nothing but the binding's
        // write.
        const PromptDesign before = look->design();
        auto text = blockBinding(*look, "twin", &Block::text);
        EXPECT_EQ(text.get(), "first");
        text.set("changed");
        EXPECT_EQ(text.get(), "changed");
        PromptDesign expected = before;
        // The twins are the last two of n blocks, at n - 2 and n - 1, so this index is the first
        // of them.
        expected.blocks[expected.blocks.size() - 2].text = "changed";
        EXPECT_EQ(look->design(), expected) << "only that field of that block changes";
        EXPECT_TRUE(look->promptSavePending());
    }
    {
        // a missing id reads a blank text part and ignores writes
        ASSERT_NO_FATAL_FAILURE(settle());
        // The edit of the scope above has been saved by now, so a save still pending at the end
        // could only come from the writes to the missing id.
        const PromptDesign before = look->design();
        auto kind = blockBinding(*look, "gone", &Block::kind);
        auto on = blockBinding(*look, "gone", &Block::isOn);
        EXPECT_EQ(kind.get(), Kind::text);
        // Compared with a newly built text block instead of a literal, so the expectation follows
        // the block's own defaults.
        EXPECT_EQ(on.get(), Block(Kind::text).isOn);
        EXPECT_EQ(blockBinding(*look, "gone").get(), Block(Kind::text));
        // Writes the opposite of what was read, so that a write that got through would show as a
        // difference.
        on.set(!on.get());
        blockBinding(*look, "gone").set(Block(Kind::user, "gone"));
        EXPECT_EQ(look->design(), before);
        EXPECT_FALSE(look->promptSavePending());
        // Title parts likewise: a hidden empty text part, writes ignored.
        const auto title = look->title();
        auto icon = titlePartBinding(*look, "gone", &TitlePart::icon);
        EXPECT_EQ(titlePartBinding(*look, "gone", &TitlePart::isOn).get(), false);
        EXPECT_EQ(titlePartBinding(*look, "gone", &TitlePart::kind).get(), shell::TabTitleDesign::Kind::text);
        // The fallback part carries the id "text", not the id that was asked for.
        EXPECT_EQ(titlePartBinding(*look, "gone", &TitlePart::id).get(), "text");
        icon.set("x");
        EXPECT_EQ(look->title(), title);
        EXPECT_FALSE(look->titleSavePending());
    }
}

TEST_F(LookBindingTest, WritesReachTheStoresThroughTheModel) {
    {
        // block writes are saved to the design file
        auto bold = blockBinding(*look, "folder", &Block::bold);
        // Flipping the current value works whatever the default is and makes sure there is a
        // change to save.
        const bool flipped = !bold.get();
        bold.set(flipped);
        // A failed ASSERT inside settle() returns from settle() alone. The wrapper passes the
        // failure on, so the test does not go on to read a file that may not be there.
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(look->promptError(), std::nullopt);
        const auto saved = PromptDesign::parse(qtest::readFile(config() / "prompt-design.json"));
        // block() gives a null pointer for an unknown id, so this must stop the test before the
        // dereference below.
        ASSERT_NE(saved.block("folder"), nullptr);
        EXPECT_EQ(saved.block("folder")->bold, flipped);
    }
    {
        // switches write through the model's operations
        auto use = colorsInUseSwitch(*look);
        auto syntax = syntaxColorsSwitch(*look);
        auto lists = listColorsSwitch(*look);
        EXPECT_FALSE(use.get());
        use.set(true);
        syntax.set(true);
        lists.set(true);
        EXPECT_TRUE(look->colorsInUse());
        EXPECT_TRUE(syntax.get());
        EXPECT_TRUE(lists.get());
        EXPECT_EQ(look->colorError(), std::nullopt);
        // A separate store built on the same paths reads the selection, so the values must have
        // left the model. No settle() comes first: they have to be readable as soon as the setters
        // return.
        const auto selection = colors::ColorStore(home.paths()).readSelection();
        ASSERT_TRUE(selection.has_value());
        EXPECT_TRUE(selection->syntax);
        EXPECT_TRUE(selection->lists);
    }
}

TEST_F(LookBindingTest, CleanedTextAndOneMenuAtATime) {
    {
        // cleaned text drops controls and keeps forty
        std::string stored;
        // The inner binding is a plain local string, which shows exactly what arrives after
        // cleaning.
        auto cleaned = cleanedBinding({.get = [&] { return stored; }, .set = [&](std::string text) { stored = text; }});
        // The tab and the line feed are dropped with no space in their place.
        cleaned.set("a\tb\nc");
        EXPECT_EQ(stored, "abc");
        // Five over the limit: 45 characters go in and 40 are stored.
        cleaned.set(std::string(45, 'x'));
        EXPECT_EQ(stored, std::string(40, 'x'));
        // Stored past the binding, so the value holds a tab that a write through it would have
        // dropped.
        stored = "\traw";
        EXPECT_EQ(cleaned.get(), "\traw") << "reading passes the value unchanged";
    }
    {
        // one menu at a time, and a dismissal closes only its own
        const Target inPreview = Target::part("folder", Anchor::prompt(0));
        // Differs from the first target in its anchor alone. Equality must include the anchor, or
        // the second toggle would close the menu instead of moving it.
        const Target inChips = Target::part("folder", Anchor::list());
        look->toggle(inPreview);
        EXPECT_EQ(look->open(), inPreview);
        look->toggle(inChips);
        EXPECT_EQ(look->open(), inChips) << "another anchor moves the menu";
        // dismiss acts when the target it is given equals the open one, so a late call for the
        // replaced pop-over changes nothing.
        LookMenu::dismiss(*look, inPreview);
        EXPECT_EQ(look->open(), inChips) << "the older pop-over's dismissal leaves the new one open";
        LookMenu::dismiss(*look, std::nullopt);
        EXPECT_EQ(look->open(), inChips);
        look->toggle(inChips);
        EXPECT_EQ(look->open(), std::nullopt);
        look->toggle(Target::command(1));
        // Equality keeps command numbers apart, although looselyMatches below treats commands 0
        // and 2 as a match.
        EXPECT_NE(look->open(), Target::command(2));
        LookMenu::dismiss(*look, Target::command(1));
        EXPECT_EQ(look->open(), std::nullopt);
    }
}

TEST(LookMenuTest, DispatchAndLooseMatching) {
    {
        // the target chooses the editor
        using Editor = LookMenu::Editor;
        struct Case {
            std::optional<Target> target;
            std::optional<LookMenu> menu;
        };
        // The symbol part gets its own editor at either anchor. An id that is in no design, such
        // as "gone", still gives the part editor, because make() sees the target and not the
        // design.
        const std::vector<Case> cases{
            {std::nullopt, std::nullopt},
            {Target::part("folder", Anchor::prompt(1)), LookMenu{Editor::part, "folder"}},
            {Target::part("symbol", Anchor::prompt(2)), LookMenu{Editor::symbol, "symbol"}},
            {Target::part("symbol", Anchor::list()), LookMenu{Editor::symbol, "symbol"}},
            {Target::part("gone", Anchor::list()), LookMenu{Editor::part, "gone"}},
            {Target::titlePart("folder", Anchor::title()), LookMenu{Editor::titlePart, "folder"}},
            {Target::titleBar(), LookMenu{Editor::titleBar, ""}},
            {Target::command(1), LookMenu{Editor::command, ""}},
            {Target::command(2), LookMenu{Editor::command, ""}},
            {Target::lists(), LookMenu{Editor::lists, ""}},
            {Target::window(), LookMenu{Editor::window, ""}},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(LookMenu::make(c.target), c.menu);
        }
        EXPECT_EQ(LookMenu::width, 420);
    }
    {
        // loose matching for lighting
        struct Case {
            Target a;
            Target b;
            bool matches;
        };
        // Anchors and command numbers are ignored, but the sort of target and the id still count:
        // title part "x" and prompt part "x" stay apart even when both have the title anchor.
        const std::vector<Case> cases{
            {Target::part("folder", Anchor::prompt(0)), Target::part("folder", Anchor::prompt(2)), true},
            {Target::part("folder", Anchor::prompt(0)), Target::part("folder", Anchor::list()), true},
            {Target::part("folder", Anchor::prompt(0)), Target::part("user", Anchor::prompt(0)), false},
            {Target::titlePart("x", Anchor::title()), Target::titlePart("x", Anchor::list()), true},
            {Target::titlePart("x", Anchor::title()), Target::part("x", Anchor::title()), false},
            {Target::command(0), Target::command(2), true},
            {Target::lists(), Target::lists(), true},
            {Target::lists(), Target::window(), false},
            {Target::titleBar(), Target::titleBar(), true},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(looselyMatches(c.a, c.b), c.matches) << c.a.id << " " << c.b.id;
        }
    }
}

