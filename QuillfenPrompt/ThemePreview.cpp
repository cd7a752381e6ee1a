/*
 * Draws a theme as it would look for a made-up shell state, without running a shell. A Renderer
 * evaluates the theme's segments against a Sample, turning the visible ones into styled runs and
 * joining them with powerline glyphs. The placement step then pads between left and right parts
 * for a given width, and the result leaves either as runs or as text with terminal escape codes.
 * Both outputs go through the same placement, so they agree on spacing and on when a right part is
 * dropped. Runs that come from a segment carry its position in the theme, while separators and
 * padding carry none.
 */
#include "QuillfenPrompt/ThemePreview.hpp"

#include "QuillfenPrompt/ThemeTemplate.hpp"
#include "platform/Desktop/Text.hpp"

#include <array>

namespace quillfen::prompt::ThemePreview {

namespace {

using Segment = Theme::Segment;

// Splits at slashes and drops empty pieces, so leading, trailing and doubled slashes vanish:
// "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> folderPieces(std::string_view path) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const auto piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

// The two parts are kept apart so that a theme can style the last folder differently from what
// leads to it.
struct Folder {
    std::string head;
    std::string tail;
};

// Shortens in two steps: first relative to the repository, then by folder count. With directory
// "/home/sam/app/src/ui", repository "/home/sam/app" and a limit of 2, the path becomes
// "app/src/ui" and then "src/ui", giving a head of the truncation prefix plus "src/" and a tail of
// "ui".
Folder folder(const Theme& theme, const Sample& sample) {
    std::string path = sample.directory;
    if (theme.directory.fromRepository && !sample.repository.empty()) {
        const auto repositoryPieces = folderPieces(sample.repository);
        const std::string name = repositoryPieces.empty() ? sample.repository : repositoryPieces.back();
        if (sample.directory == sample.repository) {
            // The slash in the comparison keeps "/home/sam/app2" from counting as inside
            // "/home/sam/app". A directory outside the repository keeps its full path.
            path = name;
        } else if (sample.directory.starts_with(sample.repository + "/")) {
            path = name + sample.directory.substr(sample.repository.size());
        }
    }
    std::string prefix;
    auto pieces = folderPieces(path);
    const int maxFolders = theme.directory.maxFolders;
    // A limit below 1 turns shortening off. Testing that first also means the cast to an unsigned
    // size below can't wrap.
    if (maxFolders >= 1 && static_cast<int>(pieces.size()) > maxFolders) {
        path.clear();
        // The rebuilt path has no leading slash, even if the original was absolute; the prefix
        // stands in for what was cut.
        for (size_t i = pieces.size() - static_cast<size_t>(maxFolders); i < pieces.size(); ++i) {
            path += (path.empty() ? "" : "/") + pieces[i];
        }
        prefix = theme.directory.truncationPrefix;
        pieces = folderPieces(path);
    }
    Folder result;
    // The root folder has no pieces, so the whole path "/" becomes the tail and the head stays
    // empty.
    result.tail = pieces.empty() ? path : pieces.back();
    // The head is the path without the tail's characters at its end.
    const auto all = platform::graphemes(path);
    // Taking the minimum keeps this unsigned subtraction from wrapping if the tail counts more
    // characters than the path.
    const size_t keep = all.size() - std::min(all.size(), platform::graphemeCount(result.tail));
    result.head = prefix;
    for (size_t i = 0; i < keep; ++i) {
        result.head += all[i];
    }
    return result;
}

// Returns an empty string below one second or below the theme's minimum, which also makes a
// condition on the duration false. Once a unit appears, all smaller ones follow even at zero: 3605
// seconds gives "1h", "0m" and "5s", joined by the theme's separator.
std::string durationText(const Theme& theme, long long s) {
    if (s < 1 || s < theme.duration.minSeconds) {
        return "";
    }
    std::vector<std::string> parts;
    if (s >= 86400) {
        parts.push_back(std::to_string(s / 86400) + "d");
    }
    if (s >= 3600) {
        parts.push_back(std::to_string((s % 86400) / 3600) + "h");
    }
    if (s >= 60) {
        parts.push_back(std::to_string((s % 3600) / 60) + "m");
    }
    parts.push_back(std::to_string(s % 60) + "s");
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i ? theme.duration.separator : "") + parts[i];
    }
    return text;
}

class Renderer {
public:
    // Theme and sample are held by reference, so both must outlive the renderer. The folder is
    // worked out once here, because several variables and conditions read it.
    Renderer(const Theme& theme, GlyphLevel glyphs, const Sample& sample, std::optional<std::time_t> now)
        : theme_(theme), glyphs_(glyphs), sample_(sample), now_(now), folder_(folder(theme, sample)) {}

    std::vector<Line> render() {
        std::vector<Line> result;
        // Without prompt lines there is nothing to attach the right parts to, and front() and
        // back() below need a non-empty list.
        if (theme_.prompt.empty()) {
            return result;
        }
        for (size_t i = 0; i < theme_.prompt.size(); ++i) {
            result.push_back({runs(theme_.prompt[i], Source::List::prompt(static_cast<int>(i)), false), {}});
        }
        auto first = runs(theme_.rightFirstLine, Source::List::rightFirstLine(), true);
        result.front().right = std::move(first);
        // With a single prompt line, first and last are the same line, so this part is appended
        // after the first-line part instead of replacing it. The two are built separately, so no
        // powerline background carries over from one to the other.
        auto last = runs(theme_.right, Source::List::right(), true);
        result.back().right.insert(result.back().right.end(), last.begin(), last.end());
        // The blank line goes in last; earlier, it would be the front line and receive the
        // first-line right part.
        if (theme_.blankLineBefore) {
            result.insert(result.begin(), Line{});
        }
        return result;
    }

private:
    struct Piece {
        std::string text;
        Theme::Style style;
        Source source;
    };

    std::string valueText(ThemeVariable variable) const {
        switch (variable) {
        case ThemeVariable::dir: return folder_.head + folder_.tail;
        case ThemeVariable::dirHead: return folder_.head;
        case ThemeVariable::dirTail: return folder_.tail;
        case ThemeVariable::time: return timeText();
        case ThemeVariable::status: return std::to_string(sample_.status);
        case ThemeVariable::duration: return durationText(theme_, sample_.seconds);
        default: {
            // A variable missing from the sample reads as empty text, so its condition is false.
            const auto found = sample_.values.find(variable);
            return found == sample_.values.end() ? "" : found->second;
        }
        }
    }

    std::string timeText() const {
        // A format that isTimeFormat rejects falls back to a fixed one instead of reaching
        // strftime.
        const std::string format = isTimeFormat(theme_.timeFormat) ? theme_.timeFormat : "%H:%M:%S";
        const std::time_t moment = now_.value_or(std::time(nullptr));
        std::tm local{};
        ::localtime_r(&moment, &local);
        std::array<char, 128> buffer{};
        // strftime returns 0 when the result doesn't fit the buffer, and the time is then empty
        // text.
        const size_t n = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
        return platform::repairUtf8(std::string_view(buffer.data(), n));
    }

    // Variables that the sample models as state or that count as present are answered directly.
    // The rest are judged by their text, where both empty and "0" mean false, so a count of "0"
    // hides its segment.
    bool holds(const Theme::Condition& condition) const {
        bool value = false;
        switch (condition.variable) {
        case ThemeVariable::dir:
        case ThemeVariable::dirTail:
        case ThemeVariable::user:
        case ThemeVariable::host:
        case ThemeVariable::time: value = true; break;
        case ThemeVariable::status:
        case ThemeVariable::error: value = sample_.status != 0; break;
        case ThemeVariable::ok: value = sample_.status == 0; break;
        case ThemeVariable::ssh: value = sample_.ssh; break;
        case ThemeVariable::root: value = sample_.root; break;
        default: {
            const std::string text = valueText(condition.variable);
            value = !text.empty() && text != "0";
        }
        }
        // Comparing with the negation flag flips the answer when it is set: a true value with
        // negation gives false.
        return value != condition.negated;
    }

    bool shown(const Segment& segment) const {
        // The preview runs no commands, so a segment that depends on one stays hidden.
        if (!segment.whenCommand.empty()) {
            return false;
        }
        for (const auto& c : segment.when) {
            if (!holds(c)) {
                return false;
            }
        }
        // The two lists combine: all of the first must hold, plus at least one of the second if it
        // has entries. With both empty the segment is shown.
        if (!segment.whenAny.empty()) {
            return std::any_of(segment.whenAny.begin(), segment.whenAny.end(), [&](const auto& c) { return holds(c); });
        }
        return true;
    }

    // Flattens nested segments into pieces. A hidden group hides its parts too, and a segment with
    // text ignores its parts. Parts keep the source of the outermost segment but use their own
    // style, with nothing inherited from the group.
    void visible(const Segment& segment, const Source& source, std::vector<Piece>& out) const {
        if (!shown(segment)) {
            return;
        }
        if (segment.text) {
            std::string text;
            for (const auto& piece : ThemeTemplate::pieces(segment.text->text(glyphs_))) {
                text += piece.kind == ThemeTemplate::Piece::Case::text ? piece.text : valueText(piece.variable);
            }
            // Dropping empty text here, before separators are chosen, keeps an empty segment from
            // getting a powerline glyph.
            if (!text.empty()) {
                out.push_back({std::move(text), segment.style, source});
            }
            return;
        }
        for (const auto& part : segment.parts) {
            visible(part, source, out);
        }
    }

    static Run separator(const std::string& glyph, std::optional<ThemeColor> fg, std::optional<ThemeColor> bg) {
        Theme::Style style;
        style.fg = std::move(fg);
        style.bg = std::move(bg);
        return {glyph, style, std::nullopt};
    }

    // Works in two passes, because a separator depends on the visible neighbours. On the left a
    // glyph follows a background and takes its colour: blue then green gives blue text, a blue
    // glyph on green, green text, and a closing green glyph on no background. On the right the
    // glyph comes before the text, in the colour of the background it opens.
    std::vector<Run> runs(const std::vector<Segment>& list, Source::List which, bool rightSide) const {
        std::vector<Piece> pieces;
        for (size_t i = 0; i < list.size(); ++i) {
            visible(list[i], Source{which, static_cast<int>(i)}, pieces);
        }
        std::vector<Run> result;
        std::optional<ThemeColor> last;
        const auto& powerline = theme_.powerline;
        for (auto& piece : pieces) {
            if (powerline) {
                const auto& background = piece.style.bg;
                if (!rightSide) {
                    const std::string& glyph = powerline->separator.text(glyphs_);
                    // A piece without a background ends the coloured strip, so the strip is closed
                    // before the piece is drawn.
                    if (!background && last) {
                        result.push_back(separator(glyph, last, std::nullopt));
                        last.reset();
                    } else if (background) {
                        if (last && *last != *background) {
                            result.push_back(separator(glyph, last, background));
                        }
                        last = background;
                    }
                } else {
                    const std::string& glyph = powerline->rightSeparator.text(glyphs_);
                    if (!background) {
                        last.reset();
                    } else {
                        // Neighbours with equal backgrounds merge without a glyph. For the first
                        // coloured piece the previous background is unset, so its glyph sits on
                        // the terminal's own.
                        if (!last || *last != *background) {
                            result.push_back(separator(glyph, background, last));
                        }
                        last = background;
                    }
                }
            }
            result.push_back({std::move(piece.text), piece.style, piece.source});
        }
        // Closes a left strip that runs to the end of the line; the right side needs no closing
        // glyph.
        if (powerline && !rightSide && last) {
            result.push_back(separator(powerline->separator.text(glyphs_), last, std::nullopt));
        }
        // A separator may have no glyph at this glyph level; such runs are removed so callers
        // don't get empty ones.
        std::erase_if(result, [](const Run& run) { return run.text.empty(); });
        return result;
    }

    const Theme& theme_;
    const GlyphLevel glyphs_;
    const Sample& sample_;
    const std::optional<std::time_t> now_;
    const Folder folder_;
};

size_t characters(const std::vector<Run>& runs) {
    size_t count = 0;
    for (const auto& run : runs) {
        count += platform::graphemeCount(run.text);
    }
    return count;
}

} // namespace

Sample Sample::standard() {
    Sample sample;
    sample.values = {
        {ThemeVariable::user, "sam"},        {ThemeVariable::host, "debian"},        {ThemeVariable::gitBranch, "main"},
        {ThemeVariable::gitDirty, "1"},      {ThemeVariable::gitModified, "2"},   {ThemeVariable::gitUnstaged, "2"},
        {ThemeVariable::gitUntracked, "1"},  {ThemeVariable::gitAhead, "1"},      {ThemeVariable::nodeVersion, "22.4.0"},
    };
    return sample;
}

Sample Sample::failed() {
    Sample sample = standard();
    sample.status = 1;
    // 75 seconds shows as "1m" and "15s", provided the theme's minimum is not above 75.
    sample.seconds = 75;
    sample.values[ThemeVariable::jobs] = "1";
    return sample;
}

std::vector<Line> render(const Theme& theme, GlyphLevel glyphs, const Sample& sample, std::optional<std::time_t> now) {
    return Renderer(theme, glyphs, sample, now).render();
}

namespace {

// Remembers where the left part ended, which can't be told from the runs once padding and the
// right part are appended.
struct PlacedLine {
    std::vector<Run> runs;
    size_t leftCharacters = 0;
    bool rightPlaced = false;
};

std::vector<PlacedLine> placedLines(const Theme& theme, GlyphLevel glyphs, const Sample& sample, int width,
                                    std::optional<std::time_t> now) {
    std::vector<PlacedLine> result;
    for (auto& line : render(theme, glyphs, sample, now)) {
        PlacedLine placed{.runs = std::move(line.left)};
        placed.leftCharacters = characters(placed.runs);
        if (!line.right.empty()) {
            const size_t used = placed.leftCharacters + characters(line.right);
            // The right part is dropped whole if it doesn't fit. The signed comparison makes a
            // zero or negative width fail here, and it guarantees that the subtraction below can't
            // wrap.
            if (static_cast<long long>(used) < width) {
                // Leaves the last column free: with width 80, 20 characters on the left and 10 on
                // the right, the padding is 49 and the line ends at 79.
                placed.runs.push_back({std::string(static_cast<size_t>(width) - 1 - used, ' '), {}, std::nullopt});
                placed.runs.insert(placed.runs.end(), line.right.begin(), line.right.end());
                placed.rightPlaced = true;
            }
        }
        result.push_back(std::move(placed));
    }
    return result;
}

} // namespace

std::vector<std::vector<Run>> lines(const Theme& theme, GlyphLevel glyphs, const Sample& sample, int width,
                                    std::optional<std::time_t> now) {
    std::vector<std::vector<Run>> result;
    for (auto& line : placedLines(theme, glyphs, sample, width, now)) {
        result.push_back(std::move(line.runs));
    }
    return result;
}

std::string terminalText(const Theme& theme, GlyphLevel glyphs, const Sample& sample, int width,
                         std::optional<std::time_t> now) {
    std::string text;
    bool firstLine = true;
    const auto placed = placedLines(theme, glyphs, sample, width, now);
    for (const auto& [line, leftCharacters, rightPlaced] : placed) {
        if (!firstLine) {
            // The break goes between lines and not after the last, so the cursor stays on the line
            // where the command is typed.
            text += "\n";
        }
        firstLine = false;
        for (const auto& run : line) {
            std::vector<std::string> parameters;
            const auto& style = run.style;
            if (style.bold) parameters.push_back("1");
            if (style.dim) parameters.push_back("2");
            if (style.italic) parameters.push_back("3");
            if (style.underline) parameters.push_back("4");
            // The base tells the colour which SGR family to use: 30 for foreground, 40 for
            // background.
            if (style.fg) parameters.push_back(style.fg->sgrParameters(30));
            if (style.bg) parameters.push_back(style.bg->sgrParameters(40));
            if (parameters.empty()) {
                text += run.text;
                continue;
            }
            std::string joined;
            for (const auto& p : parameters) {
                joined += (joined.empty() ? "" : ";") + p;
            }
            // Each styled run resets at its end, so no style leaks into the next run or the typed
            // command. Bold and underline together give the parameters "1;4".
            text += "\x1b[" + joined + "m" + run.text + "\x1b[0m";
        }
    }
    // The command is typed where the left part ends, as in a shell, not after the right part.
    if (!placed.empty() && placed.back().rightPlaced) {
        text += "\r";
        // Terminals treat a move of 0 as 1, so with an empty left part the carriage return alone
        // must do.
        if (placed.back().leftCharacters > 0) {
            text += "\x1b[" + std::to_string(placed.back().leftCharacters) + "C";
        }
    }
    return text;
}

} // namespace quillfen::prompt::ThemePreview
