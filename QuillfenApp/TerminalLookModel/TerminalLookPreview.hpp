#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::terminallook {

// The live picture of a terminal above the Terminal pages: a sample transcript of three
// prompts drawn with the prompt in use as the theme renderer renders it (so it shows
// what the compiled prompt prints), coloured command lines, a listing, an error line, and
// the tab title. Every drawn piece knows the look-menu target a click on it opens.
namespace preview {

// One drawn piece of a line; ink carries the dim opacity.
struct Piece {
    std::string text;
    RGBA ink;
    std::optional<RGBA> paper;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<Target> target;
    // This piece carries its target's pop-over: the first piece that shows the target.
    bool anchor = false;
    bool operator==(const Piece&) const = default;
};

// One terminal line: pieces from the left edge, and those at its right end.
struct Row {
    std::vector<Piece> left;
    std::vector<Piece> right;
    bool operator==(const Row&) const = default;
};

// Everything the transcript is drawn from.
struct Inputs {
    prompt::PromptDesign design;
    std::optional<std::string> themeInUse;
    // Neither Yours nor a theme: the shell keeps its own prompt.
    bool shellsOwn = false;
    std::vector<std::pair<std::string, prompt::Theme>> themes;
    colors::ColorScheme scheme;
    bool syntaxColors = false;
    bool listColors = false;
    // The moment a clock part shows; now when absent.
    std::optional<std::time_t> now;

    // The model's state; a scheme previewed by another page replaces the user's colours.
    static Inputs of(const TerminalLook& look, const std::optional<colors::ColorScheme>& previewed = std::nullopt);
};

// The rows of the transcript, top to bottom, with their anchors marked.
std::vector<Row> rows(const Inputs& inputs);
// Marks the first piece of each target (compared whole), left pieces before right ones.
void markAnchors(std::vector<Row>& rows);

// A Nerd glyph anywhere in the rows needs a Nerd Font: the family then is the given one,
// else the installed one, and without either the note shows.
struct FontChoice {
    std::optional<std::string> family;
    bool showsNote = false;
    bool operator==(const FontChoice&) const = default;
};
// Terminals without an icon font get the prompt's plain twin, so they show no boxes.
inline constexpr std::string_view nerdFontNote =
    "No Nerd Font found on this computer, so its icons show as boxes here; your terminals get this prompt without "
    "them.";
FontChoice font(const std::vector<Row>& rows, const std::optional<std::string>& family,
                const std::optional<std::string>& installedNerdFamily);

// Sizes in points.
inline constexpr double textSize = 12.5;
inline constexpr double padding = 14;
inline constexpr double rightGap = 16;
inline constexpr double titleBarHeight = 30;
inline constexpr double noteSpacing = 8;
// The font's default line height rounded up, plus 2.
double lineHeight(double defaultLineHeight);
// The whole transcript when it fits under the limit less the title bar, never less than
// three lines.
double screenHeight(std::size_t rowCount, double lineHeight, double maxHeight);

// How a piece with a target shows: lit while it loosely matches the hovered or open
// target, open while it loosely matches the open one.
struct Light {
    bool lit = false;
    bool open = false;
    // The accent's opacity over a lit piece (0 when not lit); an open one has a bottom bar.
    double cover = 0;
    bool bottomBar = false;
    bool operator==(const Light&) const = default;
};
Light light(const std::optional<Target>& piece, const std::optional<Target>& hovered,
            const std::optional<Target>& open);
// What pointer-leaving does to the hovered target: cleared only while it is the piece's.
std::optional<Target> afterLeaving(const std::optional<Target>& hovered, const Target& piece);

// The preview's own view state: the target under the pointer and where the screen area
// and the title bar were last clicked (their pop-overs hang there). Clicks change only
// the model's open target. `changed` tells of a real change of the state here.
class Pointer {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    explicit Pointer(TerminalLook& look) : look_(look) {}

    const std::optional<Target>& hovered() const { return hovered_; }
    Point windowPoint() const { return windowPoint_; }
    Point titleBarPoint() const { return titleBarPoint_; }

    // Over a piece with a target; leaving clears it only while it is still that target.
    void enter(const Target& piece);
    void leave(const Target& piece);
    // A piece with a target toggles it; the screen area and the title bar elsewhere
    // toggle the window and the title bar menus at the click point.
    void click(const Target& piece);
    void clickWindow(Point at);
    void clickTitleBar(Point at);

    platform::ChangeSignal<> changed;

private:
    void setHovered(std::optional<Target> target);

    TerminalLook& look_;
    std::optional<Target> hovered_;
    Point windowPoint_;
    Point titleBarPoint_;
};

// One shown part of the tab title in the title bar.
struct TitlePiece {
    std::string id;
    std::string text;
    std::string name;
    bool whileRunning = false;
    bool operator==(const TitlePiece&) const = default;

    Target target() const { return Target::titlePart(id, Anchor::title()); }
    std::string tooltip() const { return whileRunning ? "Only while a command runs" : name; }
    double opacity() const { return whileRunning ? 0.55 : 1.0; }
};
inline constexpr std::string_view sampleDirectory = "~/Projects/shop/src/cart";
// The prompt zsh shows when no start-up file sets one ("%m%# "): this computer's name up
// to its first dot, then "% ".
std::string shellsOwnPrompt();
// The title a terminal shows by itself, drawn when no part shows.
inline constexpr std::string_view defaultTitle = "zsh \u2014 ~/Projects/shop/src/cart";
// The sample folder cut to the design's count: 1 to 4 keep that many, anything else all.
std::string sampleFolder(std::int64_t folders);
// None while the title is off; the shown parts otherwise, those that come out empty left out.
std::vector<TitlePiece> titlePieces(const shell::TabTitleDesign& title);
// The bar's middle: the pieces with the separator before all but the first, or the
// default title; as (text, part id or none) runs.
std::vector<std::pair<std::string, std::optional<std::string>>> titleRuns(const shell::TabTitleDesign& title);

inline constexpr std::string_view help =
    "Shows your prompt, colors and tab title as they are now. Click the title, a part, the command or the background "
    "to change it.";
inline constexpr std::string_view accessibleLabel = "Preview of the prompt, the colors and the tab title";
inline constexpr std::string_view accessibleHint = "Each part also has a button under Parts, below.";

} // namespace preview

} // namespace quillfen::terminallook
