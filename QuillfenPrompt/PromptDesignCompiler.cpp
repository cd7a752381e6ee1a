/*
 * Turns a PromptDesign into a Theme and a map that tells which block each top-level segment came
 * from. PromptDesign::compile hands the design to a Compiler, which first copies the whole-prompt
 * choices and then walks the lines from first to last and, after them, the right end. Each block
 * that has something to show becomes one outer segment: blockSegment wraps what content returns in
 * prefix, suffix and spacing, and sets the conditions under which the block appears. The user's
 * own words pass through templateText before they enter a template, so their braces can't open a
 * placeholder.
 */
#include "QuillfenPrompt/PromptDesign.hpp"

#include "QuillfenPrompt/GitProbe.hpp"
#include "platform/Desktop/Text.hpp"

#include <algorithm>

namespace quillfen::prompt {

namespace {

using Segment = Theme::Segment;
using GlyphText = Theme::GlyphText;
using Condition = Theme::Condition;
using Kind = PromptDesign::Block::Kind;
using V = ThemeVariable;

// Control characters out, at most `limit` characters, braces doubled: the text shows
// literally inside a template.
std::string templateText(std::string_view text, size_t limit) {
    // Control characters go before the cut, so they don't use up the limit, and braces are doubled
    // after it, so the cut can't split a pair. The result may therefore be longer than the limit:
    // "a{b" with limit 3 becomes "a{{b".
    std::string clean = platform::graphemePrefix(strippingControlCharacters(text), limit);
    std::string out;
    for (char c : clean) {
        out += c;
        if (c == '{' || c == '}') {
            out += c;
        }
    }
    return out;
}

// A text with Nerd Font glyphs keeps them at the nerd level only, and what is left after stripping
// them becomes the ascii text. The braced initialisers run left to right, so ascii is compared
// with the text before it is moved from.
GlyphText fromUserText(const std::string& text) {
    if (usesNerdGlyphs(text)) {
        std::string ascii = strippingNerdGlyphs(text);
        return {ascii == text ? std::nullopt : std::optional<std::string>(text), std::nullopt, std::move(ascii)};
    }
    return GlyphText::plain(text);
}

// The three levels' texts with the absent-when-equal simplification.
GlyphText simplified(std::string nerd, std::string unicode, std::string ascii) {
    GlyphText result;
    result.ascii = std::move(ascii);
    // Each level is compared with the one below it, because an absent level stands for that lower
    // text. Nerd "X v", unicode "v" and ascii "v" store only nerd and ascii. The unicode text is
    // copied here, not moved, since the nerd comparison still reads it.
    if (unicode != result.ascii) {
        result.unicode = unicode;
    }
    if (nerd != unicode) {
        result.nerd = std::move(nerd);
    }
    return result;
}

// Both sides are resolved level by level before joining, so a level that just one side sets still
// gets the other side's text. A prefix with nerd "X" and ascii "" joined with " " gives nerd "X "
// and ascii " ".
GlyphText joined(const GlyphText& a, const GlyphText& b) {
    return simplified(a.text(GlyphLevel::nerd) + b.text(GlyphLevel::nerd),
                      a.text(GlyphLevel::unicode) + b.text(GlyphLevel::unicode), a.ascii + b.ascii);
}

// Looks at all three levels, since a prefix that is a lone icon can have an empty ascii text and
// must still be kept.
bool isBlank(const GlyphText& text) {
    return text.ascii.empty() && text.unicode.value_or("").empty() && text.nerd.value_or("").empty();
}

// Each non-empty level's text with a space after (or before) it.
GlyphText spaced(const GlyphText& text, bool before) {
    // An empty level stays empty, so a terminal at that level doesn't get a stray space for a word
    // it can't show.
    const auto pad = [&](const std::string& t) { return t.empty() ? t : before ? " " + t : t + " "; };
    return simplified(pad(text.text(GlyphLevel::nerd)), pad(text.text(GlyphLevel::unicode)), pad(text.ascii));
}

// The false leaves a condition un-negated; gitStatusMarks passes true itself where a variable has
// to be absent.
std::vector<Condition> conditions(std::initializer_list<V> variables) {
    std::vector<Condition> result;
    for (V v : variables) {
        result.push_back({v, false});
    }
    return result;
}

Segment textSegment(GlyphText text, Theme::Style style = {}, std::vector<Condition> when = {}) {
    Segment segment;
    segment.text = std::move(text);
    segment.style = std::move(style);
    segment.when = std::move(when);
    return segment;
}

Segment plain(const std::string& text) { return textSegment(GlyphText::plain(text)); }

struct GitMark {
    const char* mark;
    std::vector<Condition> when;
};

// The order here is the order on screen. The last three marks exclude each other: a branch both
// ahead and behind shows the first of them alone, because each single arrow also requires the
// other variable to be absent. A variable added here must be added to whenAny in blockSegment's
// gitStatus case too, or the block stays hidden when that mark is the only one.
const std::vector<GitMark>& gitStatusMarks() {
    static const std::vector<GitMark> marks{
        {"=", conditions({V::gitConflicted})},
        {"$", conditions({V::gitStashed})},
        {"\u2718", conditions({V::gitDeleted})},
        {"\u00BB", conditions({V::gitRenamed})},
        {"!", conditions({V::gitModified})},
        {"+", conditions({V::gitAdded})},
        {"?", conditions({V::gitUntracked})},
        {"\u21D5", conditions({V::gitAhead, V::gitBehind})},
        {"\u21E1", {{V::gitAhead, false}, {V::gitBehind, true}}},
        {"\u21E3", {{V::gitBehind, false}, {V::gitAhead, true}}},
    };
    return marks;
}

// Indexed by the enumerator's value, so the array must keep the order of PromptDesign::Language:
// rust is 2 and picks rustVersion. The index isn't checked, so a new language needs its entry here
// at the same position.
ThemeVariable versionOf(PromptDesign::Language language) {
    constexpr std::array<V, 10> versions{V::nodeVersion, V::pythonVersion, V::rustVersion, V::goVersion,
                                         V::rubyVersion, V::swiftVersion,  V::javaVersion, V::phpVersion,
                                         V::denoVersion, V::bunVersion};
    return versions[static_cast<size_t>(language)];
}

// Holds the design by reference and keeps no other state, so it must not outlive the design it was
// built with.
class Compiler {
public:
    explicit Compiler(const PromptDesign& design) : design_(design) {}

    PromptDesign::Compiled compile() {
        PromptDesign::Compiled result;
        Theme& theme = result.theme;
        theme.name = "My prompt";
        theme.description = "Made in Quillfen's settings.";
        theme.blankLineBefore = design_.blankLineBefore;
        // Numbers outside the range are pulled in, not refused: -3 becomes 0 and 50 becomes 20.
        // With 0 folders the path isn't shortened, which is why the truncation prefix below is
        // then empty.
        theme.directory.maxFolders = std::clamp(design_.folders, 0, 20);
        theme.directory.fromRepository = design_.fromRepository;
        theme.directory.truncationPrefix = design_.folders >= 1 ? "\u2026/" : "";
        theme.duration.minSeconds = std::clamp(design_.durationFrom, 0, 86400);
        theme.duration.separator = "";
        // AM or PM goes last, after the seconds: a 12-hour clock with seconds gives "%I:%M:%S %p",
        // a 24-hour one without them "%H:%M".
        theme.timeFormat = std::string(design_.clock == PromptDesign::Clock::h24 ? "%H:%M" : "%I:%M") +
                           (design_.clockSeconds ? ":%S" : "") +
                           (design_.clock == PromptDesign::Clock::h12 ? " %p" : "");
        if (design_.look == PromptDesign::Look::blocks) {
            theme.powerline = powerline(design_.edge);
        }
        const int lineCount = design_.lineCount();
        for (int n = 1; n <= lineCount; ++n) {
            std::vector<Segment> line;
            const auto list = ThemePreview::Source::List::prompt(n - 1);
            for (const auto& block : kept(design_.blocksAt(PromptDesign::Place::onLine(n)))) {
                // The key is the line's size before the push, which is the index the block is
                // about to take, so this must come before push_back. The lone space added below
                // gets no entry, as it belongs to no block.
                result.parts[{list, static_cast<int>(line.size())}] = block.id;
                line.push_back(blockSegment(block, false));
            }
            // Blocks in this look carry their padding inside their background, so the line needs
            // one uncoloured space after the last of them. In the text look each left block brings
            // its own trailing space.
            if (design_.look == PromptDesign::Look::blocks && !line.empty()) {
                line.push_back(plain(" "));
            }
            if (n == lineCount) {
                // Both variants of the symbol, after success and after failure, map to the same
                // id, so either one leads back to the symbol.
                for (auto& symbol : symbolSegments()) {
                    result.parts[{list, static_cast<int>(line.size())}] = std::string(PromptDesign::symbolID);
                    line.push_back(std::move(symbol));
                }
            }
            // A line without blocks is pushed as well; otherwise later lines would slip out of
            // step with the n - 1 used in the map's keys.
            theme.prompt.push_back(std::move(line));
        }
        // With several lines the right blocks sit at the end of the first line, with a single line
        // beside the command. The list in the key must name the same side as the vector that is
        // filled.
        const bool firstLine = design_.lines > 1;
        auto& right = firstLine ? theme.rightFirstLine : theme.right;
        const auto list = firstLine ? ThemePreview::Source::List::rightFirstLine() : ThemePreview::Source::List::right();
        for (const auto& block : kept(design_.blocksAt(PromptDesign::Place::rightEnd()))) {
            result.parts[{list, static_cast<int>(right.size())}] = block.id;
            right.push_back(blockSegment(block, true));
        }
        return result;
    }

private:
    static Theme::Powerline powerline(PromptDesign::Edge edge) {
        const auto glyph = [](const char* nerd) {
            GlyphText text;
            // Flat passes an empty string, which leaves nerd unset, so the edge has no glyph at
            // that level. The other shapes set nerd alone and have no shape at the lower levels.
            if (*nerd) {
                text.nerd = nerd;
            }
            return text;
        };
        switch (edge) {
        case PromptDesign::Edge::flat: return {glyph(""), glyph("")};
        case PromptDesign::Edge::arrow: return {glyph("\uE0B0"), glyph("\uE0B2")};
        case PromptDesign::Edge::round: return {glyph("\uE0B4"), glyph("\uE0B6")};
        case PromptDesign::Edge::slant: return {glyph("\uE0BC"), glyph("\uE0BA")};
        }
        return {};
    }

    // Drops blocks that would have no content, which in the blocks look would leave an empty
    // coloured box. A text made of nothing but control characters counts as empty, since
    // templateText removes them. The language test compares counts and so relies on
    // hiddenLanguages holding each language at most once.
    static std::vector<PromptDesign::Block> kept(std::vector<PromptDesign::Block> blocks) {
        std::erase_if(blocks, [](const PromptDesign::Block& b) {
            return (b.kind == Kind::language && b.hiddenLanguages.size() >= PromptDesign::allLanguages.size()) ||
                   (b.kind == Kind::text && templateText(b.text, 200).empty());
        });
        return blocks;
    }

    // The block's color means two things: the text in the text look, the background in the blocks
    // look. Without a color the text look leaves it to the terminal, while the blocks look falls
    // back to black on blue.
    Theme::Style blockStyle(const PromptDesign::Block& block) const {
        Theme::Style style;
        if (design_.look == PromptDesign::Look::text) {
            style.fg = block.color;
        } else {
            style.fg = block.textColor.value_or(ThemeColor::named("black"));
            style.bg = block.color.value_or(ThemeColor::named("blue"));
        }
        style.bold = block.bold;
        style.italic = block.italic;
        style.underline = block.underline;
        return style;
    }

    std::vector<Segment> content(const PromptDesign::Block& block, const Theme::Style& style) const {
        const auto value = [&](const char* text) { return std::vector<Segment>{textSegment(GlyphText::plain(text), style)}; };
        switch (block.kind) {
        case Kind::user: return value("{user}");
        case Kind::host: return value("{host}");
        case Kind::folder: return value("{dir}");
        case Kind::gitBranch: return value("{git_branch}");
        case Kind::gitState: return value("{git_state}");
        case Kind::venv: return value("{venv}");
        case Kind::duration: return value("{duration}");
        case Kind::time: return value("{time}");
        case Kind::status: return value("{status}");
        case Kind::jobs: return value("{jobs}");
        case Kind::text: return {textSegment(fromUserText(templateText(block.text, 200)), style)};
        case Kind::gitStatus: {
            std::vector<Segment> marks;
            for (const auto& mark : gitStatusMarks()) {
                marks.push_back(textSegment(GlyphText::plain(mark.mark), style, mark.when));
            }
            return marks;
        }
        case Kind::language: {
            std::vector<Segment> segments;
            // Collects the versions of the shown languages handled so far. A separator needs its
            // own language's version and at least one of these, so spaces appear only between
            // versions that show. With just node and rust present, python's separator stays hidden
            // and rust's appears.
            std::vector<Condition> before;
            for (auto language : PromptDesign::allLanguages) {
                if (!block.shows(language)) {
                    continue;
                }
                const V version = versionOf(language);
                if (!before.empty()) {
                    Segment separator = textSegment(GlyphText::plain(" "), style, conditions({version}));
                    separator.whenAny = before;
                    segments.push_back(std::move(separator));
                }
                const std::string v = "v{" + std::string(themevariable::rawValue(version)) + "}";
                GlyphText text = GlyphText::plain(v);
                if (block.icons == PromptDesign::Icons::emoji) {
                    // Set at the ascii level with no others above it, so the emoji shows at
                    // whatever glyph level the terminal has. The nerd choice instead steps down
                    // from icon to emoji to the bare version.
                    text.ascii = PromptDesign::icon(language, PromptDesign::Icons::emoji) + " " + v;
                } else if (block.icons == PromptDesign::Icons::nerd) {
                    text = simplified(PromptDesign::icon(language, PromptDesign::Icons::nerd) + " " + v,
                                      PromptDesign::icon(language, PromptDesign::Icons::emoji) + " " + v, v);
                }
                segments.push_back(textSegment(std::move(text), style, conditions({version})));
                before.push_back({version, false});
            }
            return segments;
        }
        }
        return {};
    }

    // Builds the one segment a block becomes. Its conditions sit on the outer segment, so prefix,
    // words and padding vanish together with the value. In the text look rightSide moves the
    // separating space to the front.
    Segment blockSegment(const PromptDesign::Block& block, bool rightSide) const {
        const Theme::Style style = blockStyle(block);
        const GlyphText prefix = fromUserText(templateText(block.prefix, 40));
        const GlyphText suffix = fromUserText(templateText(block.suffix, 40));
        std::vector<Segment> inner;
        const auto add = [&](std::vector<Segment> segments) {
            inner.insert(inner.end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
        };
        if (design_.look == PromptDesign::Look::text) {
            const GlyphText before = spaced(fromUserText(templateText(block.wordBefore, 40)), false);
            const GlyphText after = spaced(fromUserText(templateText(block.wordAfter, 40)), true);
            if (rightSide) {
                inner.push_back(plain(" "));
            }
            if (!isBlank(before)) {
                // Given no style, so the word shows in the terminal's own colour while prefix,
                // value and suffix share the block's.
                inner.push_back(textSegment(before));
            }
            if (!isBlank(prefix)) {
                inner.push_back(textSegment(prefix, style));
            }
            add(content(block, style));
            if (!isBlank(suffix)) {
                inner.push_back(textSegment(suffix, style));
            }
            if (!isBlank(after)) {
                inner.push_back(textSegment(after));
            }
            if (!rightSide) {
                inner.push_back(plain(" "));
            }
        } else {
            // The padding carries the block's style so the background covers it. The words before
            // and after aren't used in this look.
            inner.push_back(textSegment(joined(GlyphText::plain(" "), prefix), style));
            add(content(block, style));
            inner.push_back(textSegment(joined(suffix, GlyphText::plain(" ")), style));
        }

        Segment segment;
        segment.parts = merged(std::move(inner));
        switch (block.kind) {
        case Kind::user:
            if (block.onlyRemote) {
                segment.whenAny = conditions({V::ssh, V::root});
            }
            break;
        case Kind::host:
            if (block.onlyRemote) {
                segment.when = conditions({V::ssh});
            }
            break;
        case Kind::gitBranch: segment.when = conditions({V::gitBranch}); break;
        case Kind::gitState: segment.when = conditions({V::gitState}); break;
        case Kind::gitStatus:
            // Both lists must hold: a branch, and at least one mark to show. Without whenAny a
            // repository with no changes would show an empty block.
            segment.when = conditions({V::gitBranch});
            segment.whenAny = conditions({V::gitConflicted, V::gitStashed, V::gitDeleted, V::gitRenamed, V::gitModified,
                                          V::gitAdded, V::gitUntracked, V::gitAhead, V::gitBehind});
            break;
        case Kind::language:
            for (auto language : PromptDesign::allLanguages) {
                if (block.shows(language)) {
                    // kept has already removed a block that hides all languages; here it would
                    // leave whenAny empty, which sets no condition at all.
                    segment.whenAny.push_back({versionOf(language), false});
                }
            }
            break;
        case Kind::venv: segment.when = conditions({V::venv}); break;
        case Kind::duration: segment.when = conditions({V::duration}); break;
        case Kind::status: segment.when = conditions({V::error}); break;
        case Kind::jobs: segment.when = conditions({V::jobs}); break;
        case Kind::folder:
        case Kind::time:
        case Kind::text: break;
        }
        return segment;
    }

    // Neighbouring unconditional texts of one style become one segment.
    static std::vector<Segment> merged(std::vector<Segment> inner) {
        std::vector<Segment> result;
        for (auto& t : inner) {
            if (!result.empty()) {
                Segment& s = result.back();
                // Texts with conditions stay apart, since joining would put one text under the
                // other's condition. Prefix "(", value "{venv}" and suffix ")" of one style become
                // "({venv})".
                if (s.when.empty() && s.whenAny.empty() && t.when.empty() && t.whenAny.empty() && s.text && t.text &&
                    s.style == t.style) {
                    s.text = joined(*s.text, *t.text);
                    continue;
                }
            }
            result.push_back(std::move(t));
        }
        return result;
    }

    std::vector<Segment> symbolSegments() const {
        const std::string text = templateText(design_.symbol.text, 12);
        if (text.empty()) {
            return {};
        }
        GlyphText glyphs;
        if (usesNerdGlyphs(text)) {
            std::string standIn = strippingNerdGlyphs(templateText(design_.symbol.standIn.value_or(""), 12));
            if (standIn.empty()) {
                standIn = std::string(PromptDesign::Symbol::defaultText);
            }
            glyphs.nerd = text + " ";
            glyphs.unicode = standIn + " ";
            glyphs.ascii = standIn + " ";
        } else {
            glyphs.ascii = text + " ";
        }
        Theme::Style ok;
        ok.fg = design_.symbol.color;
        ok.bold = design_.symbol.bold;
        // Copied after bold is set, so the two variants differ in colour alone; their conditions
        // let one of them show at a time.
        Theme::Style error = ok;
        error.fg = design_.symbol.errorColor;
        return {textSegment(glyphs, ok, conditions({V::ok})), textSegment(glyphs, error, conditions({V::error}))};
    }

    const PromptDesign& design_;
};

} // namespace

PromptDesign::Compiled PromptDesign::compile() const { return Compiler(*this).compile(); }

} // namespace quillfen::prompt
