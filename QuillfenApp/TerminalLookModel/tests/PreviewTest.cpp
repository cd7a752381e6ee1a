/*
 * Checks what a terminal preview draws and how it answers the pointer, without opening a window.
 * Inputs::of gathers scheme, themes and prompt state from the look model, rows turns them into
 * rows of left and right pieces, and a piece may carry a target naming what a click on it edits.
 * Expected prompt lines come from the prompt renderer at the same fixed time, so the transcript is
 * held to the renderer and not to copied strings. Title, sizes, highlighting, font and frame are
 * tested as plain functions, and the pointer through the model it passes clicks to.
 */
#include "QuillfenApp/TerminalLookModel/TerminalLookPreview.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalWindowFrame.hpp"

#include <gmock/gmock.h>
#include <unistd.h>
#include <cstring>
#include <array>
#include <set>

#include "LookFixture.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"

using namespace quillfen;
using namespace quillfen::terminallook;
using namespace quillfen::terminallook::preview;
using prompt::PromptDesign;
using prompt::ThemePreview::Sample;
using shell::TabTitleDesign;
using TKind = TabTitleDesign::Kind;
using ::testing::ElementsAre;

namespace {

// Both the expected lines and the tested rows are rendered at this instant, so a clock part in the
// prompt cannot differ between them. The value matters less than its being the same on both sides.
constexpr std::time_t noon = 1'700'000'000;

class TerminalPreviewTest : public fixture::LookTest {
protected:
    // The transcript of the design, as with Yours in use.
    Inputs inputs() const {
        // In a fresh fixture neither the design nor a theme is in use, so Inputs::of sets
        // shellsOwn. Clearing it makes rows draw the design, and replacing now keeps the result
        // independent of the real time.
        auto made = Inputs::of(*look);
        made.now = noon;
        made.shellsOwn = false;
        return made;
    }
    // The palette is computed from the model at each call, so a result taken before a colour edit
    // does not follow it.
    TerminalColors colors() const { return TerminalColors::make(look->colors()); }
};

// Joins the texts and drops targets, inks and anchors, so a row can be compared with the
// renderer's output as one string.
std::string text(const std::vector<Piece>& pieces) {
    std::string out;
    for (const auto& piece : pieces) {
        out += piece.text;
    }
    return out;
}

// The counterpart for the renderer's runs, so that both sides of a comparison are built the same
// way.
std::string text(const std::vector<prompt::ThemePreview::Run>& runs) {
    std::string out;
    for (const auto& run : runs) {
        out += run.text;
    }
    return out;
}

// The pieces of a row carrying the command target of that prompt.
std::vector<Piece> commandPieces(const Row& row) {
    // The kind alone decides here, not the prompt number. A caller that needs a certain prompt
    // looks at the target of the first piece returned, and an empty result means that the row has
    // no command on its left side.
    std::vector<Piece> out;
    for (const auto& piece : row.left) {
        if (piece.target && piece.target->kind == Target::Kind::command) {
            out.push_back(piece);
        }
    }
    return out;
}

// Where each prompt's rows are: the renderer's line counts for the three samples.
struct Layout {
    // These are counts of lines, not row indexes; the output rows between the prompts are added
    // where the counts are used.
    std::size_t first;
    std::size_t second;
    std::size_t third;
};

// Asking the renderer for the counts keeps the row offsets right for a design with more lines or a
// blank line before the prompt. The glyph level and time are those of the expected lines in the
// tests.
Layout layout(const prompt::Theme& theme) {
    const auto count = [&](const Sample& sample) {
        return prompt::ThemePreview::render(theme, prompt::GlyphLevel::nerd, sample, noon).size();
    };
    return {count(Sample::standard()), count(Sample::standard()), count(Sample::failed())};
}

} // namespace

// Walks the transcript from top to bottom: first prompt, file listing, second prompt, error line,
// third prompt. Each prompt line is rendered again on its own and compared with the row at the
// computed offset, first as text and then run by run for the click targets.
TEST_F(TerminalPreviewTest, TheTranscriptIsTheRenderersLinesWithTheSampleCommands) {
    look->editDesign([](PromptDesign& design) { design.lines = 2; });
    const auto compiled = look->design().compile();
    const auto built = rows(inputs());
    const Layout at = layout(compiled.theme);
    // At least one line per prompt must come before the one with the command, otherwise the branch
    // for lines without a command would go untested.
    ASSERT_GE(at.first, 2u);
    // The two ones are the listing and the error, each a single row. With three lines for each
    // prompt the total is 3 + 1 + 3 + 1 + 3 = 11.
    ASSERT_EQ(built.size(), at.first + 1 + at.second + 1 + at.third);

    // The second command contains the unknown name nmp, which the error row below it reports. The
    // third prompt uses the failed sample because it follows that error.
    const std::vector<std::pair<Sample, std::string>> prompts{
        {Sample::standard(), "ls -A"},
        {Sample::standard(), "for f in *.ts; do nmp \"$f\"; done  # later"},
        {Sample::failed(), "git status --short"}};
    // With three lines for each prompt the starts are 0, 4 and 8: one output row lies between
    // neighbouring prompts.
    const std::vector<std::size_t> starts{0, at.first + 1, at.first + 1 + at.second + 1};
    for (std::size_t n = 0; n < prompts.size(); ++n) {
        const auto lines = prompt::ThemePreview::render(compiled.theme, prompt::GlyphLevel::nerd, prompts[n].first, noon);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Row& row = built[starts[n] + i];
            std::string expected = text(lines[i].left);
            // The command is typed after the last prompt line, on its left side. Earlier lines and
            // all right sides must equal the renderer's output unchanged.
            if (i + 1 == lines.size()) {
                expected += prompts[n].second;
            }
            EXPECT_EQ(text(row.left), expected) << "prompt " << n << " line " << i;
            EXPECT_EQ(text(row.right), text(lines[i].right));
            // Pieces of a part carry its target with this prompt's number.
            for (std::size_t r = 0; r < lines[i].left.size(); ++r) {
                // Using the same index on both sides needs one piece for each run, in the same
                // order, with the command's pieces after them.
                const auto& run = lines[i].left[r];
                // compiled.parts leads from the renderer's source to the id of a design part. A
                // run without a source takes the same path as one whose source is not in the map:
                // no target is expected.
                const auto part = run.source ? compiled.parts.find(*run.source) : compiled.parts.end();
                if (part != compiled.parts.end()) {
                    // The prompt number belongs to the target, so the same part drawn in three
                    // prompts gives three different targets.
                    EXPECT_EQ(row.left[r].target, Target::part(part->second, Anchor::prompt(static_cast<int>(n))));
                } else {
                    EXPECT_EQ(row.left[r].target, std::nullopt) << run.text;
                }
            }
        }
    }
    // The row just after the first prompt, since that prompt starts at row 0.
    const Row& listing = built[at.first];
    EXPECT_EQ(text(listing.left), ".gitignore  Makefile  README.md  build.sh  src  tests  latest");
    EXPECT_TRUE(listing.right.empty());
    for (const auto& piece : listing.left) {
        // The gaps between names are checked too, so the whole listing leads to one menu.
        EXPECT_EQ(piece.target, Target::lists());
    }
    // Skips the first prompt, the listing and the second prompt; with three lines for each prompt
    // this is row 7.
    const Row& error = built[at.first + 1 + at.second];
    ASSERT_EQ(error.left.size(), 1u);
    EXPECT_EQ(error.left[0].text, "zsh: command not found: nmp");
    // Without a target the error line offers nothing to edit, and it is drawn in the plain
    // foreground.
    EXPECT_EQ(error.left[0].target, std::nullopt);
    EXPECT_EQ(error.left[0].ink, colors().foreground);

    // The block cursor on the suggestion's "a".
    const auto last = commandPieces(built.back());
    // Two pieces stand before the cursor and one after it. The cursor's "a" splits the command
    // into "git st", "a" and "tus --short".
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[2].text, "a");
    // The cell is inverted: the letter takes the background colour and the paper takes the cursor
    // colour, so it stays readable on the block.
    EXPECT_EQ(last[2].ink, colors().background);
    EXPECT_EQ(last[2].paper, colors().cursor);
}

// Repeats the search for first appearances in reading order, row by row and left before right, and
// expects the anchor flag on exactly those pieces. A second flagged piece, or a first one without
// the flag, fails at the comparison inside the loop.
TEST_F(TerminalPreviewTest, EachTargetHasOneAnchorAtItsFirstPiece) {
    const auto built = rows(inputs());
    // Targets are looked up by equality alone, so no ordering or hash is needed for them.
    std::vector<Target> met;
    std::size_t anchors = 0;
    for (const auto& row : built) {
        for (const auto* side : {&row.left, &row.right}) {
            for (const auto& piece : *side) {
                if (!piece.target) {
                    EXPECT_FALSE(piece.anchor);
                    continue;
                }
                // This must be worked out before the target is added to met, otherwise no piece
                // would count as a first one.
                const bool first = std::find(met.begin(), met.end(), *piece.target) == met.end();
                EXPECT_EQ(piece.anchor, first) << piece.text;
                if (first) {
                    met.push_back(*piece.target);
                    ++anchors;
                }
            }
        }
    }
    EXPECT_EQ(anchors, met.size());
    // These lookups show that the loop really met command and part targets. The two parts differ
    // in prompt number, so anchors are also present for prompts other than the first.
    EXPECT_NE(std::find(met.begin(), met.end(), Target::command(0)), met.end());
    EXPECT_NE(std::find(met.begin(), met.end(), Target::command(2)), met.end());
    EXPECT_NE(std::find(met.begin(), met.end(), Target::part("folder", Anchor::prompt(1))), met.end());
    EXPECT_NE(std::find(met.begin(), met.end(), Target::part("symbol", Anchor::prompt(0))), met.end());

    // Marking again finds the same: the first piece, left before right.
    std::vector<Row> handMade{Row{.left = {Piece{.text = "x"}}, .right = {Piece{.text = "r", .target = Target::window()}}},
                              Row{.left = {Piece{.text = "l", .target = Target::window()}}, .right = {}}};
    // Rows come before sides: the right piece of row 0 is reached earlier than the left piece of
    // row 1, so it gets the anchor although it stands on the right.
    markAnchors(handMade);
    EXPECT_TRUE(handMade[0].right[0].anchor);
    EXPECT_FALSE(handMade[1].left[0].anchor);
}

// Switches each colouring off and then on for the same inputs. The off case must fall back to the
// plain foreground, and the on case shows which palette entry or scheme entry each piece takes.
TEST_F(TerminalPreviewTest, CommandAndListColouring) {
    {
        // command colouring on and off
        auto made = inputs();
        const auto pal = colors();
        // Finds the row by the prompt number in its first command piece, so the test does not
        // depend on how many lines a prompt has. An empty result means there was no such row,
        // which the assertion below catches before find is used.
        const auto secondCommand = [&](const std::vector<Row>& built) {
            for (const auto& row : built) {
                auto pieces = commandPieces(row);
                if (!pieces.empty() && pieces.front().target == Target::command(1)) {
                    return pieces;
                }
            }
            return std::vector<Piece>{};
        };
        // The text has to match a whole piece that is present, since the iterator is dereferenced
        // directly. The piece is returned as a copy.
        const auto find = [](const std::vector<Piece>& pieces, std::string_view text) {
            return *std::find_if(pieces.begin(), pieces.end(), [&](const Piece& piece) { return piece.text == text; });
        };
        made.syntaxColors = false;
        auto off = rows(made);
        auto command = secondCommand(off);
        ASSERT_FALSE(command.empty());
        EXPECT_EQ(find(command, "nmp").ink, pal.foreground);
        EXPECT_FALSE(find(command, "nmp").bold);
        EXPECT_EQ(find(command, "for").ink, pal.foreground);
        const auto last = commandPieces(off.back());
        // Entry 8 is kept with colouring off because the suggestion is text not yet typed and must
        // still look different from the typed part.
        EXPECT_EQ(last.back().text, "tus --short");
        EXPECT_EQ(last.back().ink, pal.ansi[8]) << "the suggestion stays dim";
        EXPECT_EQ(last.front().ink, pal.foreground);

        made.syntaxColors = true;
        // With the scheme's syntax entries removed, the inks below are the defaults, except for
        // the one keyword entry added next. That shows an own entry and the defaults working side
        // by side.
        made.scheme.syntax.clear();
        made.scheme.syntax.insert_or_assign(colors::SyntaxRole::keyword, colors::SyntaxColor::rgb(RGB{9, 8, 7}));
        auto on = rows(made);
        command = secondCommand(on);
        // nmp gets entry 1 and bold, while git in the last command gets entry 2: an unknown
        // command name is told apart from a known one.
        EXPECT_EQ(find(command, "nmp").ink, pal.ansi[1]);
        EXPECT_TRUE(find(command, "nmp").bold);
        EXPECT_EQ(find(command, "for").ink, color::toRGBA(RGB{9, 8, 7})) << "the scheme's own entry";
        EXPECT_EQ(find(command, "*.ts").ink, pal.ansi[4]);
        EXPECT_EQ(find(command, ";").ink, pal.foreground) << "separators have no default colour";
        // The plain word and the spaces around it form one piece, so the lookup text has to
        // include the spaces.
        EXPECT_EQ(find(command, " f ").ink, pal.foreground);
        EXPECT_EQ(commandPieces(on.back()).front().ink, pal.ansi[2]);
    }
    {
        // list colouring
        auto made = inputs();
        const auto pal = colors();
        // The listing is recognised by the target of its first piece, which stays the same whether
        // colours are on or off.
        const auto listing = [&](const std::vector<Row>& built) {
            for (const auto& row : built) {
                if (!row.left.empty() && row.left[0].target == Target::lists()) {
                    return row.left;
                }
            }
            return std::vector<Piece>{};
        };
        made.listColors = false;
        for (const auto& piece : listing(rows(made))) {
            EXPECT_EQ(piece.ink, pal.foreground);
            EXPECT_FALSE(piece.bold);
        }
        made.listColors = true;
        const auto on = listing(rows(made));
        // The indexes fit this split: the three plain names with their gaps are piece 0, then
        // build.sh is 1, src 3, tests 5 and latest 7, with a gap piece between neighbours.
        ASSERT_EQ(on.size(), 8u);
        EXPECT_EQ(on[0].ink, pal.foreground);
        EXPECT_EQ(on[1].ink, pal.ansi[2]);
        EXPECT_FALSE(on[1].bold);
        EXPECT_EQ(on[3].ink, pal.ansi[4]);
        EXPECT_TRUE(on[3].bold);
        EXPECT_TRUE(on[5].bold);
        EXPECT_EQ(on[7].ink, pal.ansi[6]);
    }
}

// Neither Yours nor a theme in use: every prompt is the shell's own, which no click edits,
// and the computer's name in it is this one's.
TEST_F(TerminalPreviewTest, WithoutYoursOrAThemeTheShellsOwnPromptIsDrawn) {
    // Both must be false here, or Inputs::of would not choose the shell's own prompt. The helper
    // inputs() is avoided because it clears shellsOwn.
    ASSERT_FALSE(look->promptInUse());
    ASSERT_FALSE(look->themeInUse());
    auto made = Inputs::of(*look);
    EXPECT_TRUE(made.shellsOwn);
    const auto built = rows(made);
    std::vector<std::string> prompts;
    for (const auto& row : built) {
        // A row with a command is the last line of its prompt, so its whole left text is the
        // prompt followed by the command.
        if (!commandPieces(row).empty()) {
            prompts.push_back(text(row.left));
        }
        for (const auto& piece : row.left) {
            EXPECT_FALSE(piece.target && piece.target->kind == Target::Kind::part) << piece.text;
        }
    }
    std::array<char, 256> host{};
    // One byte less than the array is offered, so the last zero stays in place and the name is
    // terminated even if it had to be cut.
    ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
    // Cuts the name at its first dot: "box.local" gives "box", and a name without a dot is kept
    // whole.
    const std::string name(host.data(), std::strcspn(host.data(), "."));
    EXPECT_EQ(shellsOwnPrompt(), name + "% ");
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], shellsOwnPrompt() + "ls -A");
    for (const auto& line : prompts) {
        EXPECT_TRUE(line.starts_with(shellsOwnPrompt())) << line;
    }

    made.shellsOwn = false;
    // Compares just as many leading characters as the shell's prompt has.
    EXPECT_NE(text(rows(made)[0].left).substr(0, shellsOwnPrompt().size()), shellsOwnPrompt()) << "Yours draws the design";
}

// Covers what overrides the design: a built-in theme chosen by id, then a scheme passed in for
// preview.
TEST_F(TerminalPreviewTest, ABuiltInThemeOrAPreviewedScheme) {
    {
        // a built-in theme in use is drawn without part targets
        auto made = inputs();
        ASSERT_FALSE(made.themes.empty());
        // An entry is a pair of id and theme. The id selects what rows draws, and the theme beside
        // it gives the expected lines.
        made.themeInUse = made.themes.back().first;
        const auto& theme = made.themes.back().second;
        const auto built = rows(made);
        const auto lines = prompt::ThemePreview::render(theme, prompt::GlyphLevel::nerd, Sample::standard(), noon);
        ASSERT_FALSE(lines.empty());
        // The first prompt starts at row 0, so its last line is at the line count less one, and
        // the command is appended there.
        EXPECT_EQ(text(built[lines.size() - 1].left), text(lines.back().left) + "ls -A");
        bool commands = false;
        for (const auto& row : built) {
            for (const auto& piece : row.left) {
                EXPECT_FALSE(piece.target && piece.target->kind == Target::Kind::part) << piece.text;
                commands = commands || (piece.target && piece.target->kind == Target::Kind::command);
            }
        }
        EXPECT_TRUE(commands) << "the command lines still open their menu";

        // A theme id that is not among the built-in ones draws the design.
        made.themeInUse = "somebody-else";
        const auto design = rows(made);
        bool parts = false;
        for (const auto& row : design) {
            for (const auto& piece : row.left) {
                parts = parts || (piece.target && piece.target->kind == Target::Kind::part);
            }
        }
        EXPECT_TRUE(parts);
    }
    {
        // the previewed scheme replaces the user's colours
        auto other = look->colors();
        // A copy of the user's scheme is changed, so the model keeps its own colours and any
        // difference must come from the argument passed to Inputs::of.
        other.foreground = RGB{1, 2, 3};
        const auto made = Inputs::of(*look, other);
        EXPECT_EQ(made.scheme, other);
        const auto built = rows(made);
        // The error row is found by its text, because shellsOwn is left as the model gives it here
        // and the prompt heights of the design do not apply.
        const auto error = std::find_if(built.begin(), built.end(), [](const Row& row) {
            return !row.left.empty() && row.left[0].text == "zsh: command not found: nmp";
        });
        ASSERT_NE(error, built.end());
        EXPECT_EQ(error->left[0].ink, color::toRGBA(RGB{1, 2, 3}));
    }
}

// Covers the path from a title design to its pieces, and from those to the runs that also hold
// separators and the fallback text.
TEST(TerminalPreviewTitleTest, TitlePiecesAndTheSampleFolder) {
    struct Folder {
        std::int64_t count;
        std::string shown;
    };
    // The sample path has five components, counting the tilde. A count keeps that many from the
    // end, so 2 gives "src/cart" and 4 just loses the tilde. Zero means the whole path, as does a
    // count of five or more.
    for (const auto& c : std::vector<Folder>{{0, "~/Projects/shop/src/cart"},
                                             {1, "cart"},
                                             {2, "src/cart"},
                                             {4, "Projects/shop/src/cart"},
                                             {5, "~/Projects/shop/src/cart"},
                                             {20, "~/Projects/shop/src/cart"}}) {
        EXPECT_EQ(sampleFolder(c.count), c.shown) << c.count;
    }
    // Of the six parts, user is switched off and text-1 has no text, which leaves four pieces. The
    // 2 is the number of folders to show.
    TabTitleDesign title(true, " | ", 2,
                         {TabTitleDesign::Part(std::nullopt, TKind::folder, true, "\u2605"),
                          TabTitleDesign::Part(std::nullopt, TKind::user, false),
                          TabTitleDesign::Part(std::nullopt, TKind::command, true),
                          TabTitleDesign::Part("text-1", TKind::text, true, "", ""),
                          TabTitleDesign::Part("text-2", TKind::text, true, "", "mine"),
                          TabTitleDesign::Part(std::nullopt, TKind::host, true)});
    const auto pieces = titlePieces(title);
    ASSERT_EQ(pieces.size(), 4u) << "hidden and empty parts are left out";
    // The part's own symbol and a space come before the folder text, which is the sample path cut
    // to two folders.
    EXPECT_EQ(pieces[0], (TitlePiece{.id = "folder", .text = "\u2605 src/cart", .name = "Folder", .whileRunning = false}));
    EXPECT_EQ(pieces[1].text, "npm test");
    EXPECT_TRUE(pieces[1].whileRunning);
    EXPECT_EQ(pieces[1].tooltip(), "Only while a command runs");
    EXPECT_EQ(pieces[1].opacity(), 0.55);
    EXPECT_EQ(pieces[2].text, "mine");
    EXPECT_EQ(pieces[2].tooltip(), "Text");
    EXPECT_EQ(pieces[3].text, "debian");
    EXPECT_EQ(pieces[3].target(), Target::titlePart("host", Anchor::title()));
    const auto runs = titleRuns(title);
    // Four pieces need three separators. Separators sit at the odd indexes and carry no id, so
    // index 6 is the fourth piece, host.
    ASSERT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs[1], (std::pair<std::string, std::optional<std::string>>{" | ", std::nullopt}));
    EXPECT_EQ(runs[6].second, "host");

    // A switched-off title has no pieces, but a tab still needs some text, so titleRuns returns
    // one fallback run that belongs to no part.
    title.isOn = false;
    EXPECT_TRUE(titlePieces(title).empty());
    EXPECT_EQ(titleRuns(title), (std::vector<std::pair<std::string, std::optional<std::string>>>{
                                    {"zsh \u2014 ~/Projects/shop/src/cart", std::nullopt}}));
    // A title that is on but has nothing to show also ends in a single run without an id.
    TabTitleDesign empty(true, " | ", 0, {TabTitleDesign::Part("text-1", TKind::text, true, "", "")});
    EXPECT_EQ(titleRuns(empty).size(), 1u);
    EXPECT_EQ(titleRuns(empty)[0].second, std::nullopt);
}

TEST(TerminalPreviewLayoutTest, HeightsLightingFontAndFrame) {
    {
        // heights lighting and font
        EXPECT_EQ(lineHeight(15.0), 17.0);
        // Two is added and a fraction is rounded up: 15.2 becomes 17.2 and then 18.
        EXPECT_EQ(lineHeight(15.2), 18.0);
        EXPECT_EQ(screenHeight(10, 18, 1000), 10 * 18 + 28.0);
        // Ten lines need 10 × 18 + 28 = 208, but a limit of 150 leaves 120, which is 30 less.
        EXPECT_EQ(screenHeight(10, 18, 150), 120.0);
        // The limit is 83 and would leave 53, so the minimum of 3 × 18 = 54 applies. One line in
        // the next check needs 18 + 28 = 46 and is raised the same way.
        EXPECT_EQ(screenHeight(10, 18, 3 * 18 + 29), 54.0) << "never less than three lines";
        EXPECT_EQ(screenHeight(1, 18, 1000), 54.0);

        const Target zero = Target::part("folder", Anchor::prompt(0));
        const Target two = Target::part("folder", Anchor::prompt(2));
        // The arguments are the piece's target, the hovered target and the open one. The prompt
        // number is ignored here: hovering the folder in prompt 0 also lights the folder in prompt
        // 2.
        EXPECT_EQ(light(two, zero, std::nullopt), (Light{.lit = true, .open = false, .cover = 0.16, .bottomBar = false}));
        EXPECT_EQ(light(two, std::nullopt, zero), (Light{.lit = true, .open = true, .cover = 0.28, .bottomBar = true}));
        EXPECT_EQ(light(Target::command(1), std::nullopt, Target::command(0)).cover, 0.28);
        EXPECT_EQ(light(Target::lists(), Target::window(), std::nullopt), Light{});
        // A piece without a target stays unlit whatever is hovered or open.
        EXPECT_EQ(light(std::nullopt, zero, zero), Light{});
        // Unlike the lighting, this comparison includes the prompt number, so leaving the folder
        // of prompt 2 does not end the hover on that of prompt 0.
        EXPECT_EQ(afterLeaving(zero, two), zero) << "leaving another piece keeps the hovered target";
        EXPECT_EQ(afterLeaving(zero, zero), std::nullopt);

        const std::vector<Row> plain{Row{.left = {Piece{.text = "\u276F"}}, .right = {}}};
        // The icon is a private-use character and stands on the right, so the font choice has to
        // look at both sides of a row.
        const std::vector<Row> nerd{Row{.left = {}, .right = {Piece{.text = "\uE0B0"}}}};
        EXPECT_EQ(font(plain, std::nullopt, "Hack Nerd Font"), (FontChoice{std::nullopt, false}));
        EXPECT_EQ(font(plain, "Menlo", std::nullopt), (FontChoice{"Menlo", false}));
        // A font the user chose wins even when icons are drawn. The Nerd Font is used when icons
        // are drawn and no font was chosen, and the flag is set when icons are drawn and neither
        // font is known.
        EXPECT_EQ(font(nerd, "Menlo", "Hack Nerd Font"), (FontChoice{"Menlo", false}));
        EXPECT_EQ(font(nerd, std::nullopt, "Hack Nerd Font"), (FontChoice{"Hack Nerd Font", false}));
        EXPECT_EQ(font(nerd, std::nullopt, std::nullopt), (FontChoice{std::nullopt, true}));
    }
    {
        // shades follow the dark test
        const auto dark = TerminalWindowFrame::make(true);
        // Inside this block the name light means the frame and hides the function tested above.
        const auto light = TerminalWindowFrame::make(false);
        EXPECT_EQ(dark.titleBar, (RGBA{0.17, 0.17, 0.17, 1}));
        EXPECT_EQ(light.titleBar, (RGBA{0.93, 0.93, 0.93, 1}));
        EXPECT_EQ(dark.titleText, (RGBA{1, 1, 1, 0.55}));
        EXPECT_EQ(light.titleText, (RGBA{0, 0, 0, 0.5}));
        EXPECT_EQ(dark.border.alpha, 0.5);
        EXPECT_EQ(light.border.alpha, 0.12);
        EXPECT_EQ(dark.noteText, (RGBA{1, 1, 1, 0.62}));
        EXPECT_EQ(light.noteText, (RGBA{0, 0, 0, 0.55}));
        EXPECT_EQ(TerminalWindowFrame::previewingNote("Nord"), "Previewing Nord \u00B7 click to use");
    }
}

// Hovering is the pointer's own state and is announced through changed, while clicks set what is
// open in the model.
TEST_F(TerminalPreviewTest, PointerHoversAndClicksThroughTheModel) {
    Pointer pointer(*look);
    int changes = 0;
    pointer.changed.connect([&] { ++changes; });
    const Target zero = Target::part("folder", Anchor::prompt(0));
    const Target one = Target::part("folder", Anchor::prompt(1));
    pointer.enter(zero);
    pointer.enter(zero);
    EXPECT_EQ(pointer.hovered(), zero);
    EXPECT_EQ(changes, 1) << "only a real change is told";
    pointer.enter(one);
    // Enter of the next piece can arrive before leave of the old one, so leave has to name the
    // piece it is about.
    pointer.leave(zero);
    EXPECT_EQ(pointer.hovered(), one) << "a late leave of another piece keeps the new one";
    pointer.leave(one);
    EXPECT_EQ(pointer.hovered(), std::nullopt);

    pointer.click(zero);
    EXPECT_EQ(look->open(), zero);
    // The click position is kept along with opening the target, and the title bar has a position
    // of its own.
    pointer.clickWindow({40, 12});
    EXPECT_EQ(look->open(), Target::window());
    EXPECT_EQ(pointer.windowPoint(), (Pointer::Point{40, 12}));
    pointer.clickWindow({40, 12});
    EXPECT_EQ(look->open(), std::nullopt) << "a second click closes it";
    pointer.clickTitleBar({5, 6});
    EXPECT_EQ(look->open(), Target::titleBar());
    EXPECT_EQ(pointer.titleBarPoint(), (Pointer::Point{5, 6}));
    // Taken after the window and title bar clicks, so whatever those announced does not count in
    // the comparison below.
    const int before = changes;
    pointer.click(Target::lists());
    EXPECT_EQ(look->open(), Target::lists());
    EXPECT_EQ(changes, before) << "opening a menu is the model's change, not the pointer's";
}
