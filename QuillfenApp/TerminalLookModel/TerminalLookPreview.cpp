/*
 * Builds the sample transcript and tab title that the preview draws, and keeps the pointer state
 * over them. rows gives an Inputs snapshot to a Builder, which picks a theme and turns prompt
 * runs, command words and listing entries into coloured pieces, many with click targets;
 * markAnchors then chooses which piece carries each pop-over. titlePieces and titleRuns build the
 * tab title from fixed sample values. Pointer records hover and click points and passes clicks to
 * the model, while light works out from the hovered and open targets how a piece is drawn.
 */
#include "QuillfenApp/TerminalLookModel/TerminalLookPreview.hpp"

#include <algorithm>
#include <array>
#include <unistd.h>
#include <cmath>
#include <map>
#include <set>

#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"

namespace quillfen::terminallook::preview {

namespace {

using colors::SyntaxRole;
using prompt::ThemePreview::Sample;

// A command's text with its role; none is plain text.
struct Word {
    std::string_view text;
    std::optional<SyntaxRole> role;
};

// A listing entry with its palette index and boldness when lists are coloured.
struct Entry {
    std::string_view text;
    std::optional<int> ansi;
    bool bold = false;
};

const std::vector<Word>& firstCommand() {
    static const std::vector<Word> words{{"ls", SyntaxRole::command}, {" ", std::nullopt}, {"-A", SyntaxRole::option}};
    return words;
}

const std::vector<Word>& secondCommand() {
    static const std::vector<Word> words{
        {"for", SyntaxRole::keyword}, {" f ", std::nullopt},       {"in", SyntaxRole::keyword},
        {" ", std::nullopt},          {"*.ts", SyntaxRole::glob},  {";", SyntaxRole::operator_},
        {" ", std::nullopt},          {"do", SyntaxRole::keyword}, {" ", std::nullopt},
        {"nmp", SyntaxRole::error},   {" ", std::nullopt},         {"\"", SyntaxRole::string},
        {"$f", SyntaxRole::variable}, {"\"", SyntaxRole::string},  {";", SyntaxRole::operator_},
        {" ", std::nullopt},          {"done", SyntaxRole::keyword}, {"  ", std::nullopt},
        {"# later", SyntaxRole::comment},
    };
    return words;
}

// Gaps are entries of their own without a palette index, so they keep the plain ink between
// coloured names.
const std::vector<Entry>& listing() {
    static const std::vector<Entry> entries{
        {".gitignore  Makefile  README.md  ", std::nullopt, false},
        {"build.sh", 2, false},
        {"  ", std::nullopt, false},
        {"src", 4, true},
        {"  ", std::nullopt, false},
        {"tests", 4, true},
        {"  ", std::nullopt, false},
        {"latest", 6, false},
    };
    return entries;
}

// Assembles the transcript once: build moves the rows out, so a Builder is not reusable. It keeps
// a reference to the inputs, which must outlive it.
class Builder {
public:
    explicit Builder(const Inputs& inputs) : inputs_(inputs), colors_(TerminalColors::make(inputs.scheme)) {
        chooseTheme();
    }

    std::vector<Row> build() {
        addPrompt(0, Sample::standard(), firstCommand());
        rows_.push_back(listingRow());
        addPrompt(1, Sample::standard(), secondCommand());
        // The error line answers the misspelt word in the second command, so the two texts must
        // change together. It has no target of its own.
        rows_.push_back(Row{.left = {plain("zsh: command not found: nmp")}, .right = {}});
        lastPrompt();
        return std::move(rows_);
    }

private:
    // Looks up the theme in use by id and falls back to compiling the user's design when there is
    // none or the id is not in the list. Only the compiled design fills parts_; with a listed
    // theme the map stays empty, so fromRun gives its pieces no targets.
    void chooseTheme() {
        if (inputs_.themeInUse) {
            for (const auto& [id, theme] : inputs_.themes) {
                if (id == *inputs_.themeInUse) {
                    theme_ = theme;
                    return;
                }
            }
        }
        auto compiled = inputs_.design.compile();
        theme_ = std::move(compiled.theme);
        parts_ = std::move(compiled.parts);
    }

    Piece plain(std::string text) const {
        return Piece{.text = std::move(text), .ink = colors_.foreground};
    }

    Piece fromRun(const prompt::ThemePreview::Run& run, int number) const {
        const auto [ink, paper] = styleColors(run.style, colors_);
        Piece piece{.text = run.text, .ink = ink, .paper = paper};
        piece.bold = run.style.bold;
        piece.italic = run.style.italic;
        piece.underline = run.style.underline;
        if (run.source) {
            // A run is clickable only if its source maps to a part id. The prompt number goes into
            // the anchor, so one part shown in prompts 0, 1 and 2 yields three distinct targets,
            // each with its own place for a pop-over.
            if (auto part = parts_.find(*run.source); part != parts_.end()) {
                piece.target = Target::part(part->second, Anchor::prompt(number));
            }
        }
        return piece;
    }

    // Resolves a role's colour in order: the scheme's own entry, then the default table, then the
    // foreground.
    RGBA roleInk(std::optional<SyntaxRole> role) const {
        if (!role) {
            return colors_.foreground;
        }
        if (!inputs_.syntaxColors) {
            // Suggestions stay distinct even with syntax colours off, using palette entry 8. The
            // size check guards against a shorter palette, which leaves them in the foreground
            // colour.
            if (*role == SyntaxRole::suggestion && colors_.ansi.size() > 8) {
                return colors_.ansi[8];
            }
            return colors_.foreground;
        }
        if (auto own = inputs_.scheme.syntax.find(*role); own != inputs_.scheme.syntax.end()) {
            return previewColor(own->second, colors_.foreground, colors_.ansi);
        }
        const auto& defaults = colors::defaultSyntax();
        if (auto standard = defaults.find(*role); standard != defaults.end()) {
            return previewColor(standard->second, colors_.foreground, colors_.ansi);
        }
        return colors_.foreground;
    }

    Piece commandPiece(const Word& word, int number) const {
        return Piece{.text = std::string(word.text),
                     .ink = roleInk(word.role),
                     .bold = inputs_.syntaxColors && word.role == SyntaxRole::error,
                     .target = Target::command(number)};
    }

    // The prompt's lines with the command after the last one's left pieces; nothing at all
    // when the theme shows no line.
    void addPrompt(int number, const Sample& sample, const std::vector<Piece>& command) {
        // The shell's own prompt is a single plain row, so the theme and the sample are not used
        // here.
        if (inputs_.shellsOwn) {
            Row row{.left = {plain(shellsOwnPrompt())}, .right = {}};
            row.left.insert(row.left.end(), command.begin(), command.end());
            rows_.push_back(std::move(row));
            return;
        }
        const auto lines = prompt::ThemePreview::render(theme_, prompt::GlyphLevel::nerd, sample, inputs_.now);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            Row row;
            for (const auto& run : lines[index].left) {
                row.left.push_back(fromRun(run, number));
            }
            for (const auto& run : lines[index].right) {
                row.right.push_back(fromRun(run, number));
            }
            // Only the last prompt line takes the command: with two lines, index 0 gives 1 and is
            // skipped, index 1 gives 2 and matches. Adding to index rather than subtracting from
            // size avoids unsigned wrap-around.
            if (index + 1 == lines.size()) {
                row.left.insert(row.left.end(), command.begin(), command.end());
            }
            rows_.push_back(std::move(row));
        }
    }

    void addPrompt(int number, const Sample& sample, const std::vector<Word>& words) {
        std::vector<Piece> command;
        for (const auto& word : words) {
            command.push_back(commandPiece(word, number));
        }
        addPrompt(number, sample, command);
    }

    // "git st", the block cursor on the "a" of the suggestion "atus --short".
    void lastPrompt() {
        std::vector<Piece> command{commandPiece({"git", SyntaxRole::command}, 2), commandPiece({" st", std::nullopt}, 2)};
        // The cursor block is drawn by swapping colours: background ink on cursor paper. The
        // suggestion is split around this letter, and all the command's pieces share one target so
        // they light together.
        command.push_back(Piece{.text = "a", .ink = colors_.background, .paper = colors_.cursor,
                                .target = Target::command(2)});
        command.push_back(commandPiece({"tus --short", SyntaxRole::suggestion}, 2));
        // The failed sample follows from the command not found in the row above.
        addPrompt(2, Sample::failed(), command);
    }

    Row listingRow() const {
        Row row;
        for (const auto& entry : listing()) {
            Piece piece = plain(std::string(entry.text));
            if (inputs_.listColors && entry.ansi) {
                const auto index = static_cast<std::size_t>(*entry.ansi);
                // An index beyond the palette falls back to the foreground instead of reading past
                // its end.
                piece.ink = index < colors_.ansi.size() ? colors_.ansi[index] : colors_.foreground;
                piece.bold = entry.bold;
            }
            piece.target = Target::lists();
            row.left.push_back(std::move(piece));
        }
        return row;
    }

    const Inputs& inputs_;
    TerminalColors colors_;
    prompt::Theme theme_;
    std::map<prompt::ThemePreview::Source, std::string> parts_;
    std::vector<Row> rows_;
};

} // namespace

// Copies the model's state, so later model changes need a fresh Inputs before the preview shows
// them.
Inputs Inputs::of(const TerminalLook& look, const std::optional<colors::ColorScheme>& previewed) {
    return Inputs{.design = look.design(),
                  .themeInUse = look.themeInUse(),
                  .shellsOwn = !look.promptInUse() && !look.themeInUse(),
                  .themes = look.themes(),
                  .scheme = previewed.value_or(look.colors()),
                  .syntaxColors = look.syntaxColors(),
                  .listColors = look.listColors(),
                  .now = std::nullopt};
}

std::vector<Row> rows(const Inputs& inputs) {
    auto built = Builder(inputs).build();
    // Anchors can be marked only once all rows exist, because the first piece of a target is found
    // by scanning from the top.
    markAnchors(built);
    return built;
}

void markAnchors(std::vector<Row>& rows) {
    std::vector<Target> met;
    const auto visit = [&](Piece& piece) {
        // Clearing the flag first lets the function run again on rows that were already marked.
        piece.anchor = false;
        if (!piece.target) {
            return;
        }
        // Targets are compared whole, anchor included. In the last prompt "git", " st", "a" and
        // "tus --short" share one command target, so only "git" becomes its anchor.
        if (std::find(met.begin(), met.end(), *piece.target) == met.end()) {
            met.push_back(*piece.target);
            piece.anchor = true;
        }
    };
    for (auto& row : rows) {
        std::for_each(row.left.begin(), row.left.end(), visit);
        std::for_each(row.right.begin(), row.right.end(), visit);
    }
}

FontChoice font(const std::vector<Row>& rows, const std::optional<std::string>& family,
                const std::optional<std::string>& installedNerdFamily) {
    const auto needsNerd = [](const std::vector<Piece>& pieces) {
        return std::any_of(pieces.begin(), pieces.end(),
                           [](const Piece& piece) { return prompt::usesNerdGlyphs(piece.text); });
    };
    const bool nerd =
        std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return needsNerd(row.left) || needsNerd(row.right); });
    if (!nerd) {
        return FontChoice{.family = family, .showsNote = false};
    }
    // A given family wins even when it lacks the glyphs; the installed one is used only when none
    // is given.
    const auto chosen = family ? family : installedNerdFamily;
    return FontChoice{.family = chosen, .showsNote = !chosen.has_value()};
}

// A default height of 14.2 rounds up to 15 and gives 17.
double lineHeight(double defaultLineHeight) { return std::ceil(defaultLineHeight) + 2; }

double screenHeight(std::size_t rowCount, double lineHeight, double maxHeight) {
    const double whole = static_cast<double>(rowCount) * lineHeight + 2 * padding;
    // With 7 rows of 17 the whole is 119 + 28 = 147. A limit of 400 leaves 370, so 147 is kept; a
    // limit of 100 leaves 70; a limit of 60 leaves 30, and the floor of 3 * 17 = 51 wins, even
    // though the title bar then takes the total past the limit.
    return std::max(std::min(whole, maxHeight - titleBarHeight), 3 * lineHeight);
}

Light light(const std::optional<Target>& piece, const std::optional<Target>& hovered,
            const std::optional<Target>& open) {
    if (!piece) {
        return {};
    }
    // Open implies lit, and the stronger cover of 0.28 wins over the hover's 0.16 when both apply.
    const bool isOpen = open && looselyMatches(*piece, *open);
    const bool isLit = isOpen || (hovered && looselyMatches(*piece, *hovered));
    return Light{.lit = isLit, .open = isOpen, .cover = isOpen ? 0.28 : isLit ? 0.16 : 0.0, .bottomBar = isOpen};
}

std::optional<Target> afterLeaving(const std::optional<Target>& hovered, const Target& piece) {
    // Exact equality matters: if entering a piece with another target is reported before leaving
    // this one, the newer hover survives.
    if (hovered && *hovered == piece) {
        return std::nullopt;
    }
    return hovered;
}

// Every hover change passes through here, so listeners are told only of real changes and already
// read the new target when notified.
void Pointer::setHovered(std::optional<Target> target) {
    if (hovered_ == target) {
        return;
    }
    hovered_ = std::move(target);
    changed.notify();
}

void Pointer::enter(const Target& piece) { setHovered(piece); }

void Pointer::leave(const Target& piece) { setHovered(afterLeaving(hovered_, piece)); }

void Pointer::click(const Target& piece) { look_.toggle(piece); }

void Pointer::clickWindow(Point at) {
    // The point is stored before the toggle, so a menu that opens finds its new place. Clicking
    // the same spot again sends no signal but still toggles.
    if (windowPoint_ != at) {
        windowPoint_ = at;
        changed.notify();
    }
    look_.toggle(Target::window());
}

void Pointer::clickTitleBar(Point at) {
    if (titleBarPoint_ != at) {
        titleBarPoint_ = at;
        changed.notify();
    }
    look_.toggle(Target::titleBar());
}

std::string shellsOwnPrompt() {
    std::array<char, 256> name{};
    // One byte is held back from the zero-filled buffer, so even a cut-off name ends in a null.
    std::string host = ::gethostname(name.data(), name.size() - 1) == 0 ? std::string(name.data()) : std::string();
    // Without a dot, find returns npos and the full name stays. A host named "box.lan" gives "box%
    // ", and a failed or empty lookup gives "localhost% ".
    host = host.substr(0, host.find('.'));
    return (host.empty() ? std::string("localhost") : host) + "% ";
}

std::string sampleFolder(std::int64_t folders) {
    // The range check also keeps the iterator arithmetic below inside the five components. A count
    // of 2 gives "src/cart" and 4 gives "Projects/shop/src/cart".
    if (folders < 1 || folders > 4) {
        return std::string(sampleDirectory);
    }
    static const std::vector<std::string_view> components{"~", "Projects", "shop", "src", "cart"};
    std::string folder;
    for (auto it = components.end() - folders; it != components.end(); ++it) {
        if (!folder.empty()) {
            folder += '/';
        }
        folder += *it;
    }
    return folder;
}

namespace {

using TitleKind = shell::TabTitleDesign::Kind;

std::string sampleValue(const shell::TabTitleDesign& title, const shell::TabTitleDesign::Part& part) {
    switch (part.kind) {
    case TitleKind::folder: return sampleFolder(title.folders);
    case TitleKind::gitBranch: return "main";
    case TitleKind::command: return "npm test";
    case TitleKind::user: return "sam";
    case TitleKind::host: return "debian";
    case TitleKind::text: break;
    }
    return part.text;
}

} // namespace

std::vector<TitlePiece> titlePieces(const shell::TabTitleDesign& title) {
    std::vector<TitlePiece> pieces;
    if (!title.isOn) {
        return pieces;
    }
    for (const auto& part : title.shownParts()) {
        std::string text = part.icon;
        const std::string value = sampleValue(title, part);
        // The space goes in only between an icon and a value, so a part with just one of them has
        // no stray blank.
        if (!text.empty() && !value.empty()) {
            text += ' ';
        }
        text += value;
        if (text.empty()) {
            continue;
        }
        pieces.push_back(TitlePiece{.id = part.id,
                                    .text = std::move(text),
                                    .name = std::string(label(part.kind)),
                                    .whileRunning = part.kind == TitleKind::command});
    }
    return pieces;
}

std::vector<std::pair<std::string, std::optional<std::string>>> titleRuns(const shell::TabTitleDesign& title) {
    const auto pieces = titlePieces(title);
    std::vector<std::pair<std::string, std::optional<std::string>>> runs;
    // Reached when the title is off and also when every shown part came out empty.
    if (pieces.empty()) {
        runs.emplace_back(std::string(defaultTitle), std::nullopt);
        return runs;
    }
    for (const auto& piece : pieces) {
        if (!runs.empty()) {
            // Separators carry no part id, which tells them apart from the parts: two pieces give
            // three runs, the middle one without an id.
            runs.emplace_back(title.separator, std::nullopt);
        }
        runs.emplace_back(piece.text, piece.id);
    }
    return runs;
}

} // namespace quillfen::terminallook::preview
