/*
 * Supplies the glyph and emoji lists for the prompt and title pickers, and works out which mode an
 * icon opens in, which entries match a search and what to say when none do. The prompt lists are
 * the base: the title lists put a few title icons in front of them or filter entries out, so an
 * edit to a prompt list also reaches the title picker. Each list is a function-local static,
 * filled on the first call and then handed out by const reference, while search results are
 * copies.
 */
#include "QuillfenApp/TerminalPaneModel/TitleIcons.hpp"

#include <algorithm>

#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::terminalpane {

namespace {

// Turns one code point into a string by appending it to an empty one, so the Nerd Font table can
// hold plain numbers instead of private-use characters that many editors can't draw.
std::string utf8(char32_t c) {
    std::string out;
    platform::appendUtf8(out, c);
    return out;
}

} // namespace

const std::vector<Glyph>& PromptGlyphs::symbols() {
    // The empty third field leaves standIn without a value: these are ordinary Unicode characters,
    // not Nerd Font glyphs. List order is also result order, because matches() keeps it.
    static const std::vector<Glyph> list = {
        {"❯", "chevron heavy pure starship", {}}, {"›", "chevron", {}}, {"»", "double chevron", {}},
        {">", "greater than", {}}, {"➜", "arrow oh-my-zsh robbyrussell", {}}, {"→", "arrow", {}},
        {"⇒", "double arrow", {}}, {"⟶", "long arrow", {}}, {"↪", "hook arrow", {}}, {"▶", "triangle play", {}},
        {"▸", "small triangle", {}}, {"‣", "triangle bullet", {}}, {"⟩", "angle bracket", {}},
        {"❱", "heavy angle", {}}, {"⊳", "triangle contains", {}}, {"$", "dollar bash", {}}, {"%", "percent zsh", {}},
        {"#", "hash root", {}}, {"λ", "lambda", {}}, {"∴", "therefore dots", {}}, {"⊢", "turnstile", {}},
        {"✦", "star four point", {}}, {"★", "star", {}}, {"☆", "star outline", {}}, {"✧", "sparkle", {}},
        {"◆", "diamond", {}}, {"◇", "diamond outline", {}}, {"●", "dot circle", {}}, {"○", "circle outline", {}},
        {"•", "bullet dot", {}}, {"◉", "fisheye circle", {}}, {"⬢", "hexagon", {}}, {"⌘", "command", {}},
        {"⌥", "option", {}}, {"∞", "infinity", {}}, {"π", "pi", {}}, {"Σ", "sigma", {}}, {"Δ", "delta", {}},
        {"∇", "nabla", {}}, {"✗", "cross", {}}, {"✓", "check", {}}, {"⚑", "flag", {}}, {"♪", "music note", {}},
        {"⎈", "helm kubernetes", {}}, {"❯❯❯", "chevrons triple", {}}, {">>>", "python greater than", {}},
        {"->", "arrow ascii", {}}, {"=>", "fat arrow ascii", {}}, {"::", "colons", {}}, {"λ›", "lambda chevron", {}},
    };
    return list;
}

const std::vector<Glyph>& PromptGlyphs::nerdGlyphs() {
    struct Row {
        char32_t code;
        const char* name;
        const char* standIn;
    };
    // The lambda runs once, when the static is initialised, and turns the compact constant rows
    // into Glyph values with owned strings.
    static const std::vector<Glyph> list = [] {
        static constexpr Row rows[] = {
            {0xF0142, "chevron", "❯"}, {0xF013E, "double chevron", "»"}, {0xF0DBB, "triple chevron", "❯"},
            {0xF035F, "caret triangle", "▸"}, {0xF0054, "arrow", "→"}, {0xF0734, "bold arrow", "➜"},
            {0xF040A, "play triangle", "▶"}, {0xF096D, "greater than", ">"}, {0xF018D, "terminal console", "$"},
            {0xF07B7, "terminal console line", "$"}, {0xF0627, "lambda", "λ"}, {0xF0035, "apple", "❯"},
            {0xF033D, "linux tux", "❯"}, {0xF02A4, "github", "❯"}, {0xF02A2, "git", "⎇"}, {0xF062C, "branch", "⎇"},
            {0xF0174, "code tags", "⟩"}, {0xF140B, "bolt lightning", "ϟ"}, {0xF14DE, "rocket", "➜"},
            {0xF04CE, "star", "★"}, {0xF02D1, "heart", "♥"}, {0xF0493, "cog gear", "⚙"}, {0xF0093, "flask", "⚗"},
            {0xF00E4, "bug", "❯"}, {0xF01A6, "cube", "◆"}, {0xF03E9, "paw", "❯"}, {0xF0176, "coffee", "❯"},
            {0xF0399, "node", "⬢"}, {0xF0320, "python", "λ"}, {0xF1617, "rust", "❯"}, {0xF06E5, "swift", "❯"},
            {0xF07D3, "go", "❯"},
            {0xE0B0, "powerline arrow", "▶"},
            {0xE0B1, "powerline thin arrow", "›"},
            {0xE0B4, "powerline round", "●"},
            {0xE0C0, "powerline flame", "▶"},
        };
        std::vector<Glyph> out;
        for (const Row& row : rows) {
            out.push_back({utf8(row.code), row.name, std::string(row.standIn)});
        }
        return out;
    }();
    return list;
}

const std::vector<std::string>& PromptGlyphs::emoji() {
    static const std::vector<std::string> list = {
        "🚀", "⚡️", "👉", "🔥", "✨", "🐚", "🦀", "🐍", "💲", "➡️", "▶️", "🍎",
        "🌈", "🎯", "💻", "🧪", "🐧", "⭐️", "🌙", "🍀", "🦄", "🐱", "🐳", "☕️",
    };
    return list;
}

std::string_view TitleIcons::label(Mode mode) {
    switch (mode) {
    case Mode::symbols: return "Symbols";
    case Mode::nerd: return "Nerd Font";
    case Mode::text: return "Emoji or text";
    }
    // Reached only if mode holds a value outside the enumerators; the switch itself has no
    // default.
    return "Symbols";
}

const std::vector<Glyph>& TitleIcons::symbols() {
    static const std::vector<Glyph> list = [] {
        std::vector<Glyph> out = {
            {"⎇", "branch git", {}}, {"⌂", "home house", {}}, {"⚙", "gear cog", {}},
            {"✎", "pencil edit", {}}, {"☰", "menu list", {}},
        };
        // Calling the prompt function here makes sure its static is filled before it is copied,
        // whichever picker opens first.
        const auto& prompt = PromptGlyphs::symbols();
        out.insert(out.end(), prompt.begin(), prompt.end());
        return out;
    }();
    return list;
}

const std::vector<Glyph>& TitleIcons::nerdGlyphs() {
    // The filter looks at the first byte of the encoded glyph. U+F0142 starts with F3, and F3 & F8
    // is F0, so it stays; U+E0B0 starts with EE, which gives E8, so it is dropped.
    static const std::vector<Glyph> list = [] {
        std::vector<Glyph> out;
        for (const Glyph& glyph : PromptGlyphs::nerdGlyphs()) {
            // Four bytes in UTF-8: U+10000 and above, so the plane-15 glyphs only.
            if (!glyph.glyph.empty() && (static_cast<unsigned char>(glyph.glyph[0]) & 0xF8) == 0xF0) {
                out.push_back(glyph);
            }
        }
        return out;
    }();
    return list;
}

const std::vector<std::string>& TitleIcons::emoji() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out = {"📁", "📂", "🌿", "🖥️", "🏠", "⚡️"};
        for (const std::string& e : PromptGlyphs::emoji()) {
            // This emoji is already among the six in front, so copying it again would show it
            // twice. The comparison is by bytes, so both spellings must carry the same variation
            // selector.
            if (e != "⚡️") {
                out.push_back(e);
            }
        }
        return out;
    }();
    return list;
}

// Compares the whole icon with whole entries, so an icon with extra text around a known glyph
// opens as text. The powerline glyphs do too, because the title's Nerd list leaves them out.
TitleIcons::Mode TitleIcons::startMode(std::string_view icon) {
    auto holds = [&](const std::vector<Glyph>& list) {
        return std::any_of(list.begin(), list.end(), [&](const Glyph& g) { return g.glyph == icon; });
    };
    if (holds(nerdGlyphs())) {
        return Mode::nerd;
    }
    if (holds(symbols())) {
        return Mode::symbols;
    }
    return icon.empty() ? Mode::symbols : Mode::text;
}

// The word search is case-sensitive and the names are lower case, so "git" finds "branch git" but
// "Git" does not. Results keep the order of the list.
std::vector<Glyph> TitleIcons::matches(std::string_view needle, const std::vector<Glyph>& list) {
    if (needle.empty()) {
        return list;
    }
    std::vector<Glyph> out;
    for (const Glyph& glyph : list) {
        // A glyph must equal the needle in full: ">" finds the single sign but not ">>>".
        if (glyph.name.find(needle) != std::string::npos || glyph.glyph == needle) {
            out.push_back(glyph);
        }
    }
    return out;
}

// The message quotes the mode's label, so a change to the text in label() has to be made here as
// well.
std::string TitleIcons::nothingFound(std::string_view needle) {
    return "Nothing named “" + std::string(needle) + "”. Under Emoji or text, any text can be the icon.";
}

// Uses the tab title's own cleaning, so an icon and the title text follow one rule.
std::string TitleIcons::cleanIcon(std::string_view text) { return shell::TabTitleDesign::cleanText(text); }

} // namespace quillfen::terminalpane
