/*
 * Handles the theme command and its list, set, off and preview subcommands. runTheme takes the
 * first word as the subcommand and passes the rest on; list and preview only read the theme store,
 * while set and off hand the change to ShellLook under the settings lock. A wrong word count
 * raises a usage error for the subcommand concerned. Preview also works out which glyph level
 * suits the current terminal and how wide it is.
 */
#include "quillfen/Commands.hpp"
#include "quillfen/ShellLook.hpp"

#include "QuillfenIcons/AsciiTerminals.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/IconTerminals.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "cli-commands/Escape.hpp"
#include "platform/UserPaths.hpp"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillfen::tool {

namespace {

using prompt::GlyphChoice;
using prompt::ThemeStore;

int list(const ThemeStore& store, const ToolContext& context) {
    // Theme ids are file names and the texts come from the files: shown inert.
    const auto shown = [](std::string_view text) { return cli::escapingControlCharacters(text); };
    const auto selection = store.readSelection();
    const auto entries = store.entries();
    // Collected in one string and written once at the end, so an error on the way prints no half
    // list.
    std::string out;
    for (const auto& entry : entries) {
        // An entry without an item has only an ID and perhaps a problem to show, so it must be
        // skipped before item is dereferenced below.
        if (!entry.item) {
            out += "  " + shown(entry.id) + " (unusable: " + shown(entry.problem.value_or("unknown problem")) + ")\n";
            continue;
        }
        out += std::string(selection && selection->theme == entry.id ? "*" : " ") + " " + shown(entry.id) +
               (entry.builtIn ? "" : " (yours)") + "\n";
        if (!entry.item->description.empty()) {
            out += "    " + shown(entry.item->description) + "\n";
        }
        if (!entry.item->credit.empty()) {
            out += "    " + shown(entry.item->credit) + "\n";
        }
    }
    if (selection) {
        // A selected theme missing from the entries still gets a starred line, so the list shows
        // what is selected.
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return entry.id == selection->theme; });
        if (!listed) {
            out += "* " + shown(selection->theme) + "\n";
        }
        out += "glyphs: " + std::string(prompt::glyphchoice::rawValue(selection->glyphs)) + "\n";
    } else if (const auto problem = store.selectionProblem()) {
        // No selection could be read but a problem is on record, which differs from having chosen
        // no theme.
        out += shown(*problem) + ": no theme is in use until `quillfen theme set <theme>` writes it again\n";
    } else {
        out += "no theme in use: the prompt is drawn by your shell setup\n";
    }
    out += "your own themes: " + shown(store.userDirectory().string()) + "/<name>.json\n";
    context.out.write(out);
    return 0;
}

int set(Words words, const ToolContext& context) {
    std::optional<GlyphChoice> glyphs;
    // The options have to come out of words before the size check, so that `set dusk --glyphs
    // nerd` leaves just the theme name.
    if (auto value = optionValue("--glyphs", words)) {
        glyphs = prompt::glyphchoice::fromRawValue(*value);
        if (!glyphs) {
            throw ToolError::failure("--glyphs: auto, ascii, unicode or nerd");
        }
    }
    const auto transient = flagValue("transient", words);
    const auto instant = flagValue("instant", words);
    if (words.size() != 1) {
        throw ToolError::usage({"theme", "set"});
    }
    ShellLook::themeOn(words[0], glyphs, transient, instant, context);
    return 0;
}

int off(const Words& words, const ToolContext& context) {
    if (!words.empty()) {
        throw ToolError::usage({"theme", "off"});
    }
    ShellLook::themeOff(context);
    return 0;
}

// The level "auto" stands for in the terminal in use: nerd where its icon font is set up,
// ascii where its font lacks the plain prompt's symbols.
prompt::GlyphLevel levelFor(GlyphChoice choice, const ToolContext& context) {
    // A fixed choice has a level of its own; auto has none and goes on to look at the terminal.
    if (const auto level = prompt::glyphchoice::level(choice)) {
        return *level;
    }
    const auto listed = shell::IconTerminals::read(shell::ShellInstaller::zsh(context.paths).iconTerminalsFile());
    const auto terminal = icons::IconTerminal::current(context.paths, ::getpid());
    // Either source is enough: the bundle identifier from the environment, or any ID of the
    // terminal found for this process.
    const bool ready = listed.contains(context.paths.variable("__CFBundleIdentifier").value_or("")) ||
                       (terminal && std::any_of(terminal->bundleIDs.begin(), terminal->bundleIDs.end(),
                                                [&](const std::string& id) { return listed.contains(id); }));
    // Decided before the ascii list is read, so a terminal on both lists gets nerd.
    if (ready) {
        return prompt::GlyphLevel::nerd;
    }
    // As the shell picks the letters-only twin: the terminal's font lacks the symbols.
    const auto ascii = shell::IconTerminals::read(shell::ShellInstaller::zsh(context.paths).asciiTerminalsFile());
    return icons::AsciiTerminals::listsTerminalOf(ascii, ::getpid()) ? prompt::GlyphLevel::ascii
                                                                      : prompt::GlyphLevel::unicode;
}

int previewWidth() {
    struct winsize size {};
    // A failed query, as when output goes to a pipe, and widths below 21 both fall back to 80: 20
    // columns give 80, 21 give 21.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 21) {
        return 80;
    }
    return size.ws_col;
}

int preview(Words words, const ThemeStore& store, const ToolContext& context) {
    std::optional<GlyphChoice> glyphs;
    if (auto value = optionValue("--glyphs", words)) {
        glyphs = prompt::glyphchoice::fromRawValue(*value);
        if (!glyphs) {
            throw ToolError::failure("--glyphs: auto, ascii, unicode or nerd");
        }
    }
    // Without --glyphs the current selection's choice is used, as in themeOn, so the preview
    // matches what setting the theme would give.
    if (!glyphs) {
        const auto selection = store.readSelection();
        glyphs = selection ? selection->glyphs : GlyphChoice::automatic;
    }
    const prompt::GlyphLevel level = levelFor(*glyphs, context);
    if (words.size() > 1) {
        throw ToolError::usage({"theme", "preview"});
    }
    const int width = previewWidth();
    std::vector<std::pair<std::string, prompt::Theme>> themes;
    if (words.size() == 1) {
        try {
            themes.emplace_back(words[0], store.loadUsable(ThemeStore::Library::canonicalReference(words[0])));
        } catch (const std::exception& error) {
            throw ToolError::failure(error.what());
        }
    } else {
        // Unlike a theme asked for by name, one that cannot be used is skipped here and the others
        // are still shown.
        for (auto& entry : store.entries()) {
            if (entry.item) {
                themes.emplace_back(entry.id, std::move(*entry.item));
            }
        }
    }
    namespace preview = prompt::ThemePreview;
    for (const auto& [name, theme] : themes) {
        // Shows the prompt with a sample command after it, then the prompt as it looks after a
        // failure. The name is escaped because it comes from the command line or a file name,
        // while the header's own codes must stay raw.
        context.out.write("\x1b[2m\u2500\u2500 " + cli::escapingControlCharacters(name) + " \u2500\u2500\x1b[0m\n" +
                          preview::terminalText(theme, level, preview::Sample::standard(), width) + "git status\n" +
                          preview::terminalText(theme, level, preview::Sample::failed(), width) + "\n\n");
    }
    return 0;
}

} // namespace

int runTheme(Words words, const ToolContext& context) {
    if (words.empty()) {
        throw ToolError::usage({"theme"});
    }
    const std::string command = words[0];
    words.erase(words.begin());
    const ThemeStore store(context.paths);
    if (command == "list") {
        if (!words.empty()) {
            throw ToolError::usage({"theme", "list"});
        }
        return list(store, context);
    }
    if (command == "set") {
        // Held until set has returned, so the lock covers reading the old selection, writing the
        // new one and announcing it.
        const auto lock = lockSettings(context, "theme");
        return set(std::move(words), context);
    }
    if (command == "off") {
        const auto lock = lockSettings(context, "theme");
        return off(words, context);
    }
    if (command == "preview") {
        return preview(std::move(words), store, context);
    }
    throw ToolError::usage({"theme"}, "unknown command: theme " + command);
}

} // namespace quillfen::tool
