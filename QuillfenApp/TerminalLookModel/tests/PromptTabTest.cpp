/*
 * Checks the choice of a prompt by tile and the card that edits the user's own design. Tiles and
 * card rows are built from the look model at each call, so a test asks for them again after a
 * change. Choosing a tile goes through the model into the files of the config folder, and a
 * refused choice shows up as promptError. Edits made through the card or a binding change the
 * model's design, and settle has to run before the saved file is compared with it.
 */
#include "QuillfenApp/TerminalLookModel/PromptDesignCard.hpp"
#include "QuillfenApp/TerminalLookModel/PromptTab.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookPreview.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "LookFixture.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"

using namespace quillfen;
using namespace quillfen::terminallook;
using namespace quillfen::terminallook::prompttab;
using prompt::PromptDesign;
using Kind = Block::Kind;
using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Given to the renderer and to swatchLines alike, so both draw the same moment.
constexpr std::time_t noon = 1'700'000'000;

class PromptTabTest : public fixture::LookTest {
protected:
    // Builds the tiles anew, so the answer reflects the latest choice. An empty list is a valid
    // result: the theme in use may have no tile.
    std::vector<std::string> selected() const {
        std::vector<std::string> out;
        for (const auto& tile : tiles(*look)) {
            if (tile.isSelected) {
                out.push_back(tile.title);
            }
        }
        return out;
    }
    // Returns a reference into the given list, which must outlive it, and the title must be
    // present because the iterator is dereferenced directly.
    const Tile& tileNamed(const std::vector<Tile>& all, std::string_view title) {
        return *std::find_if(all.begin(), all.end(), [&](const Tile& tile) { return tile.title == title; });
    }
    // Reads the file and not the model, so a test sees that the choice really reached the disk.
    std::string selectedTheme() const {
        return nlohmann::json::parse(qtest::readFile(config() / "theme.json")).at("theme").get<std::string>();
    }
};

class DesignCardTest : public fixture::LookTest {
protected:
    // A new card is made for each call, which shows that the rows depend on the model's design and
    // not on state in the card.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& row : PromptDesignCard(*look).rows()) {
            out.push_back(row.label);
        }
        return out;
    }
};

std::string text(const std::vector<SwatchRun>& runs) {
    std::string out;
    for (const auto& run : runs) {
        out += run.text;
    }
    return out;
}

} // namespace

TEST_F(PromptTabTest, SwatchesDropLeadingBlankLinesAndTypeOnTheLastLine) {
    // The blank line and the two prompt lines make at least three rendered lines, so there is a
    // leading one to drop and a line before the one with the command.
    look->editDesign([](PromptDesign& design) {
        design.lines = 2;
        design.blankLineBefore = true;
    });
    const auto theme = look->design().compile().theme;
    const auto colors = TerminalColors::make(look->colors());
    // The unicode glyph level matches the false passed to swatchLines below.
    const auto rendered =
        prompt::ThemePreview::render(theme, prompt::GlyphLevel::unicode, prompt::ThemePreview::Sample::standard(), noon);
    ASSERT_GE(rendered.size(), 3u);
    ASSERT_TRUE(rendered[0].left.empty() && rendered[0].right.empty()) << "the design starts with a blank line";
    const auto lines = swatchLines(theme, colors, false, noon);
    ASSERT_EQ(lines.size(), rendered.size() - 1);
    EXPECT_EQ(text(lines[0].left), [&] {
        std::string out;
        for (const auto& run : rendered[1].left) {
            out += run.text;
        }
        return out;
    }());
    EXPECT_FALSE(text(lines[0].left).ends_with("git push"));
    EXPECT_TRUE(text(lines.back().left).ends_with("git push"));
    EXPECT_EQ(lines.back().left.back().ink, colors.foreground);

    // Without a theme the swatch is a single line with the shell's own prompt, and the sample
    // command follows it directly.
    const auto plain = swatchLines(std::nullopt, colors, true);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(text(plain[0].left), preview::shellsOwnPrompt() + "git push");
    // The user's font comes first, then the Nerd Font, then none. Unlike the font choice of the
    // preview, no glyphs are looked at.
    EXPECT_EQ(swatchFamily("Menlo", "Hack Nerd Font"), "Menlo");
    EXPECT_EQ(swatchFamily(std::nullopt, "Hack Nerd Font"), "Hack Nerd Font");
    EXPECT_EQ(swatchFamily(std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(PromptTabTest, TilesFollowThePromptInUseOrNameTheUsersOwn) {
    {
        // tiles follow the prompt in use
        auto all = tiles(*look);
        // The two extra tiles are Yours in front and Shell's Own at the end, so theme number i
        // stands at tile i + 1.
        ASSERT_EQ(all.size(), look->themes().size() + 2);
        EXPECT_EQ(all.front().title, "Yours");
        EXPECT_EQ(all.front().symbol, "slider.horizontal.3");
        EXPECT_EQ(all.front().spokenTitle, "Your own prompt");
        EXPECT_EQ(all.front().swatchTheme, look->design().compile().theme);
        EXPECT_EQ(all.back().title, "Shell's Own");
        EXPECT_EQ(all.back().help, "Quillfen leaves the prompt to your .zshrc");
        EXPECT_EQ(all.back().swatchTheme, std::nullopt);
        EXPECT_EQ(all[1].themeID, look->themes()[0].first);
        EXPECT_EQ(all[1].spokenTitle, look->themes()[0].second.name + " prompt");
        EXPECT_EQ(all[1].help, look->themes()[0].second.description);
        EXPECT_THAT(selected(), ElementsAre("Shell's Own"));
        EXPECT_TRUE(showsDesignCard(*look));
        EXPECT_EQ(otherThemeNote(*look), std::nullopt);

        const std::string pureName = tileNamed(all, look->themes()[3].second.name).title;
        // The list was built before this choice. Its titles still fit, but its selection marks are
        // out of date afterwards, which is why selected() asks for new tiles.
        choose(*look, tileNamed(all, pureName));
        EXPECT_EQ(look->promptError(), std::nullopt);
        EXPECT_EQ(selectedTheme(), "pure");
        EXPECT_THAT(selected(), ElementsAre(pureName));
        EXPECT_FALSE(showsDesignCard(*look));

        choose(*look, tiles(*look).front());
        EXPECT_EQ(selectedTheme(), "custom");
        EXPECT_THAT(selected(), ElementsAre("Yours"));
        EXPECT_TRUE(showsDesignCard(*look));
        // Using the own prompt also writes the design, next to the theme file that now names
        // "custom".
        EXPECT_TRUE(fs::exists(config() / "prompt-design.json"));

        choose(*look, tiles(*look).back());
        EXPECT_THAT(selected(), ElementsAre("Shell's Own"));
        EXPECT_EQ(look->promptError(), std::nullopt);
    }
    {
        // a user's own theme is named in the note
        qtest::writeFile(config() / "themes/mine.json", R"({"format":1,"name":"Mine","prompt":[["> "]]})");
        qtest::writeFile(config() / "theme.json", R"({"theme":"mine","glyphs":"auto","transient":false,"instant":false})");
        // A new model is made so that it reads the two files just written.
        look = make();
        // The theme "mine" is neither built in nor the own design, so no tile may claim to be
        // selected. The note takes the name from inside the theme file, "Mine", and not the id.
        EXPECT_TRUE(selected().empty());
        EXPECT_EQ(otherThemeNote(*look), "Your terminals use the theme \u201CMine\u201D. Picking one here replaces it.");
        EXPECT_TRUE(showsDesignCard(*look));
    }
}

TEST_F(PromptTabTest, YoursWithADesignThatWouldNotCompileIsRefused) {
    PromptDesignCard card(*look);
    // A hundred text parts make a design that the compile step rejects, although adding them one
    // by one through the card is allowed.
    for (int i = 0; i < 100; ++i) {
        card.addText();
    }
    choose(*look, tiles(*look).front());
    ASSERT_TRUE(look->promptError().has_value());
    EXPECT_THAT(*look->promptError(), StartsWith("Could not use the prompt: theme.prompt["));
    EXPECT_FALSE(look->promptInUse());
    // Neither file may appear after the refusal, and the selection stays where it was, so a failed
    // choice leaves the terminals' prompt alone.
    EXPECT_FALSE(fs::exists(config() / "theme.json"));
    EXPECT_FALSE(fs::exists(config() / "prompt-design.json"));
    EXPECT_THAT(selected(), ElementsAre("Shell's Own"));
}

TEST_F(DesignCardTest, PlaceRowsByLineCount) {
    look->editDesign([](PromptDesign& design) {
        design.lines = 1;
        design.blocks = {Block(Kind::user), Block(Kind::folder)};
    });
    PromptDesignCard card(*look);
    EXPECT_THAT(labels(), ElementsAre("Left", "Right side"));
    auto rows = card.rows();
    // Two blocks give three chips because the prompt symbol is not among the blocks: it is
    // appended after the parts of the last line.
    ASSERT_EQ(rows[0].chips.size(), 3u);
    EXPECT_EQ(rows[0].chips[2].title, "Symbol \u276F");
    EXPECT_EQ(rows[0].chips[2].target, Target::part("symbol", Anchor::list()));
    EXPECT_TRUE(rows[1].nothingHere) << "an empty right end";
    EXPECT_FALSE(rows[0].nothingHere);

    card.setLines(2);
    look->editDesign([](PromptDesign& design) {
        Block three(Kind::time, "time");
        three.isOn = true;
        three.line = 3;
        design.blocks.push_back(three);
    });
    // One line is labelled by side. With more lines they are numbered, and the right side has a
    // row of its own after them.
    EXPECT_THAT(labels(), ElementsAre("Line 1", "Line 2", "Right end"));
    rows = card.rows();
    EXPECT_EQ(rows[0].chips.size(), 2u);
    ASSERT_EQ(rows[1].chips.size(), 2u) << "a part on line 3 of two shows on line 2, then the symbol";
    EXPECT_EQ(rows[1].chips[0].title, "Clock");
    EXPECT_FALSE(rows[1].nothingHere);
    look->editDesign([](PromptDesign& design) { design.blocks = {}; });
    rows = card.rows();
    EXPECT_TRUE(rows[0].nothingHere) << "an empty first line";
    EXPECT_FALSE(rows[1].nothingHere) << "the last line has the symbol";
    EXPECT_EQ(rows[1].chips.size(), 1u);
    // A count above the limit is cut to three and not refused.
    card.setLines(9);
    EXPECT_EQ(look->design().lines, 3);
}

TEST_F(DesignCardTest, ChipsLookAndAddText) {
    {
        // chips off parts and add text
        look->editDesign([](PromptDesign& design) {
            // Three cases of colour and title in one design: a named colour, a text part with
            // neither text nor colour, and a part that is off. The symbol gets a fixed colour and
            // becomes the third chip.
            design.lines = 1;
            Block user(Kind::user);
            user.color = prompt::ThemeColor::named("blue");
            Block text(Kind::text, "text-9");
            text.text = "";
            text.color.reset();
            Block off(Kind::jobs);
            off.isOn = false;
            design.blocks = {user, text, off};
            design.symbol.color = prompt::ThemeColor::rgb("#102030");
        });
        PromptDesignCard card(*look);
        const auto colors = TerminalColors::make(look->colors());
        auto rows = card.rows();
        // Left, Right side and the row for parts that are off, which exists just as long as there
        // is such a part.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].chips[0].title, "User name");
        EXPECT_EQ(rows[0].chips[0].color, colors.ansi[4]);
        // An empty text part would have a chip with no words, so the name of its kind stands in
        // until text is set.
        EXPECT_EQ(rows[0].chips[1].title, "Text");
        EXPECT_EQ(rows[0].chips[1].color, colors.foreground);
        EXPECT_EQ(rows[0].chips[2].color, color::toRGBA(RGB{0x10, 0x20, 0x30}));
        EXPECT_EQ(rows[2].label, "Not shown");
        ASSERT_EQ(rows[2].chips.size(), 1u);
        EXPECT_FALSE(rows[2].chips[0].isOn);
        // The binding finds the block by id and writes one field into the model's design, which
        // the next rows() call picks up.
        blockBinding(*look, "text-9", &Block::text).set("hello");
        EXPECT_EQ(card.rows()[0].chips[1].title, "hello");
        blockBinding(*look, "jobs", &Block::isOn).set(true);
        EXPECT_EQ(card.rows().size(), 2u) << "the row goes when no part is off";

        // The chip is copied out of the temporary list, so it can be used for both clicks; the
        // second click closes what the first opened.
        const auto chip = card.rows()[0].chips[0];
        card.click(chip);
        EXPECT_TRUE(card.isOpen(chip));
        card.click(chip);
        EXPECT_FALSE(card.isOpen(chip));

        // The design already holds text-9, yet numbering starts at 1: the first free number is
        // taken, not one above the highest.
        EXPECT_EQ(card.addText(), "text-1");
        EXPECT_EQ(card.addText(), "text-2");
        // A new part is opened at once at its place in the card's list, ready for editing.
        EXPECT_EQ(look->open(), Target::part("text-2", Anchor::list()));
        EXPECT_EQ(look->design().block("text-2")->text, "text");
    }
    {
        // look and edges
        PromptDesignCard card(*look);
        card.setLook(PromptDesign::Look::text);
        EXPECT_FALSE(card.showsEdgeMenu());
        EXPECT_EQ(card.lookSubtitle(), std::nullopt);
        // Goes to blocks, sets an edge, then to text and back. The edge menu is hidden for the
        // text look, but the chosen edge has to survive the detour.
        card.setLook(PromptDesign::Look::blocks);
        card.setEdge(PromptDesign::Edge::round);
        card.setLook(PromptDesign::Look::text);
        card.setLook(PromptDesign::Look::blocks);
        EXPECT_TRUE(card.showsEdgeMenu());
        EXPECT_EQ(look->design().edge, PromptDesign::Edge::round) << "the edge stays while hidden";
        EXPECT_EQ(card.lookSubtitle(), "All but Flat ends are icons of a Nerd Font: your terminal needs one.");
        const auto edges = PromptDesignCard::edgeChoices();
        ASSERT_EQ(edges.size(), 4u);
        EXPECT_EQ(edges[3].title, "Slanted");
        EXPECT_EQ(PromptDesignCard::lookChoices()[0].title, "Colored text");
        EXPECT_EQ(card.subtitle(), "Changes are kept; pick Yours above to use them in your terminals.");
        card.setBlankLineBefore(false);
        EXPECT_FALSE(look->design().blankLineBefore);
        // Lets the pending save finish before the file is read. The wrapper is needed because a
        // fatal failure inside settle would otherwise end settle alone and not this test.
        ASSERT_NO_FATAL_FAILURE(settle());
        const auto saved = PromptDesign::parse(qtest::readFile(config() / "prompt-design.json"));
        EXPECT_EQ(saved.edge, PromptDesign::Edge::round);
        EXPECT_EQ(saved.look, PromptDesign::Look::blocks);
        EXPECT_FALSE(saved.blankLineBefore);
        // Both blocks share one model, so text-2 added further up must be in the saved design as
        // well. The null check comes before the dereference below.
        ASSERT_NE(saved.block("text-2"), nullptr);
        EXPECT_EQ(*saved.block("text-2"), *look->design().block("text-2"));
    }
}

