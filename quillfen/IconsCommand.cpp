/*
 * Runs the icons command: it lists, installs and removes Nerd Fonts, switches icons on and off per
 * terminal, and picks the terminal font. runIcons takes the subcommand from the first word, checks
 * the words after it, and calls the icon and font classes, whose result lines go to standard
 * output. Subcommands that change fonts or icons end with IconsSetup::syncAfterChange, after the
 * change itself has succeeded. Downloads share one ProgressLine between the callback and
 * endProgressLine, which must close that line before other text is written.
 */
#include "quillfen/Commands.hpp"

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/UserPaths.hpp"
#include "platform/Strings.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

namespace quillfen::tool {

namespace {

using icons::IconTerminal;
using icons::TerminalFont;
using icons::TerminalIcons;
namespace NerdFonts = icons::NerdFonts;
namespace IconsSetup = look::IconsSetup;

// A download progress line stands on standard error without its newline.
struct ProgressLine {
    // Set from isatty(2) in runIcons, so redirected error output gets no progress text.
    bool shown = false;
    // True while progress text stands on the line and a newline is still owed.
    bool printed = false;
};

// The callback holds references to line and context, so both must outlive the download it is
// passed to.
icons::FontHelper::Progress downloadProgress(ProgressLine& line, const ToolContext& context) {
    return [&line, &context](int64_t bytes, std::optional<int64_t> total) {
        if (!line.shown) {
            return;
        }
        line.printed = true;
        // The carriage return makes each report overwrite the one before. Bytes are divided by
        // 1048576 to give MiB: 5242880 of 10485760 bytes shows as "5.0 / 10.0 MiB", and the second
        // figure is left out while the total is unknown.
        std::string text = fmt::format("\r  {:.1f}", double(bytes) / 1048576.0);
        if (total) {
            text += fmt::format(" / {:.1f}", double(*total) / 1048576.0);
        }
        context.err.write(text + " MiB");
    };
}

// Does nothing when no progress was printed. Clearing the flag makes a second call harmless, so
// success and failure paths can both call it.
void endProgressLine(ProgressLine& line, const ToolContext& context) {
    if (line.printed) {
        context.err.write("\n");
    }
    line.printed = false;
}

void printLines(const std::vector<std::string>& lines, const ToolContext& context) {
    for (const auto& line : lines) {
        context.out.write(line + "\n");
    }
}

TerminalIcons makeIcons(const ToolContext& context) { return TerminalIcons::system(context.paths); }

// Gives a helper that cannot be had the form of a ToolError, the one exception type that runTool
// reports as a message.
icons::FontHelper requireHelper(const ToolContext& context) {
    try {
        return icons::FontHelper::fromEnvironment(context.paths);
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
}

// Expects exactly one word, a terminal id. A wrong count gives the usage of usagePath; an unknown
// id gives a failure that lists the known ones, so the user can correct it.
IconTerminal terminalArgument(const Words& rest, const Words& usagePath) {
    if (rest.size() != 1) {
        throw ToolError::usage(usagePath);
    }
    auto terminal = IconTerminal::withID(rest[0]);
    if (!terminal) {
        std::vector<std::string> ids;
        for (const auto& known : IconTerminal::all()) {
            ids.push_back(known.id);
        }
        throw ToolError::failure("not a terminal Quillfen knows: " + rest[0] + " (" + platform::joined(ids, ", ") + ")");
    }
    return *terminal;
}

void expectWords(const Words& rest, size_t count, const std::string& subcommand) {
    if (rest.size() != count) {
        throw ToolError::usage({"icons", subcommand});
    }
}

// Runs body and returns its result by value. Used around library calls so that their exceptions
// reach runTool as ToolError.
template <typename F>
auto orFail(F&& body) {
    try {
        // A ToolError thrown inside goes on unchanged and keeps its usage information; other
        // standard exceptions are reduced to their what() text.
        return body();
    } catch (const ToolError&) {
        throw;
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
}

// Width is counted in graphemes, not bytes, so names with accents or symbols still line up. A
// width of 8 adds three spaces to a name of five; a name longer than the width is left whole, and
// the comparison keeps the unsigned subtraction from wrapping round.
std::string padded(const std::string& text, size_t width) {
    const size_t length = platform::graphemeCount(text);
    return text + std::string(width > length ? width - length : 0, ' ');
}

int status(const TerminalIcons& icons, const ToolContext& context) {
    const auto families = NerdFonts::installedFamilies();
    context.out.write(families.empty() ? "Nerd Fonts: none on this computer (quillfen icons install)\n"
                                       : "Nerd Fonts: " + platform::joined(families, ", ") + "\n");
    // The prompt's glyph choice is an extra here: if the theme store cannot be read, its line is
    // left out and the rest of the status still appears.
    try {
        const prompt::ThemeStore themes(context.paths);
        if (auto selection = themes.library().readSelection()) {
            context.out.write("prompt.glyphs: " + std::string(prompt::glyphchoice::rawValue(selection->glyphs)) + "\n");
        }
    } catch (const std::exception&) {
    }
    const auto reports = IconsSetup::refreshIconTerminals(icons);
    const TerminalFont terminalFont{icons};
    // All reports are gathered before printing, because the widest name sets the column for each
    // row.
    size_t width = 0;
    for (const auto& report : reports) {
        width = std::max(width, platform::graphemeCount(report.terminal.name));
    }
    for (const auto& report : reports) {
        // The hint in brackets names the opposite switch: a ready terminal is offered "off",
        // another one "on".
        const bool ready = report.status == TerminalIcons::Status::ready;
        context.out.write("  " + std::string(ready ? "✓" : "·") + " " + padded(report.terminal.name, width) + "  " +
                          report.detail + " (quillfen icons " + (ready ? "off" : "on") + " " + report.terminal.id +
                          ")\n");
        const auto font = terminalFont.fontReport(report.terminal);
        // Four spaces, the name width and two more put this text right below the detail of the
        // line above, which starts with two spaces, a mark and a space.
        std::string line = "    " + std::string(width, ' ') + "  font: " + font.detail;
        // Where the font setting is unavailable, no switch is suggested.
        if (font.status != icons::TerminalFontReport::Status::unavailable) {
            line += std::string(" (quillfen icons font ") +
                    (font.status == icons::TerminalFontReport::Status::following ? "off" : "on") + " " +
                    report.terminal.id + ")";
        }
        context.out.write(line + "\n");
    }
    context.out.write("Terminal font: " + terminalFont.chosenFont().value_or("none") + " (quillfen icons font)\n");
    return 0;
}

// Handles three forms: "on" or "off" with a terminal id, no words to show the current choice, and
// a font name to choose. The two switch words are tested first, so they are not looked up as font
// names.
int font(const Words& rest, const TerminalFont& terminalFont, const ToolContext& context) {
    if (!rest.empty() && (rest[0] == "on" || rest[0] == "off")) {
        const bool on = rest[0] == "on";
        const auto terminal = terminalArgument(Words(rest.begin() + 1, rest.end()), {"icons", "font", rest[0]});
        printLines(orFail([&] { return on ? terminalFont.applyChosenFont(terminal) : terminalFont.revertFont(terminal); }),
                   context);
        return 0;
    }
    const auto candidates = NerdFonts::terminalFamilies();
    if (rest.empty()) {
        context.out.write("Terminal font: " + terminalFont.chosenFont().value_or("none") + "\n");
        context.out.write(candidates.empty()
                              ? "Nerd Fonts with letters: none on this computer (quillfen icons install FiraCode)\n"
                              : "Nerd Fonts with letters: " + platform::joined(candidates, ", ") + "\n");
        return 0;
    }
    // The words are joined with blanks, so a family name of several words works without quotes.
    const std::string name = platform::joined(rest, " ");
    std::optional<std::string> chosen;
    // "none", in upper or lower case, skips the search and leaves chosen empty, which is how
    // setFont is told to clear the choice.
    if (NerdFonts::lowercased(name) != "none") {
        if (candidates.empty()) {
            throw ToolError::failure("not an installed Nerd Font with letters: " + name +
                                     " (none installed; quillfen icons install FiraCode)");
        }
        const auto lower = NerdFonts::lowercased(name);
        for (const auto& candidate : candidates) {
            // Both the full family name and its base name match, without regard to case. The first
            // candidate that fits wins, so with a base name shared by several families their order
            // decides. What is stored is the candidate's own spelling, not the typed one.
            if (NerdFonts::lowercased(candidate) == lower ||
                NerdFonts::lowercased(NerdFonts::baseFamily(candidate)) == lower) {
                chosen = candidate;
                break;
            }
        }
        if (!chosen) {
            throw ToolError::failure("not an installed Nerd Font with letters: " + name + " (installed: " +
                                     platform::joined(candidates, ", ") + ")");
        }
    }
    printLines(terminalFont.setFont(chosen).lines, context);
    return 0;
}

// refresh is handed to the helper's list call. Sizes are turned from bytes into MiB as in the
// progress line.
int fonts(bool refresh, const ToolContext& context) {
    const auto helper = requireHelper(context);
    const auto release = orFail([&] { return helper.list(refresh); });
    context.out.write("Nerd Fonts " + release.release + ":\n");
    for (const auto& entry : release.fonts) {
        context.out.write(fmt::format("  {}  {:.1f} MiB{}\n", entry.name, double(entry.size) / 1048576.0,
                                      entry.installed ? "  (installed)" : ""));
    }
    return 0;
}

int test(const TerminalIcons& icons, const ToolContext& context) {
    // The two rows show the same four symbols from different code ranges, so the user can see
    // which range this terminal draws.
    context.out.write("  Material:   \U000F0142  \U000F062C  \U000F024B  \U000F0399   (chevron, branch, folder, Node)\n");
    context.out.write("  All others: \uF054  \uE0A0  \uF07B  \uE718   (the same, from Font Awesome, Powerline, "
                      "Devicons)\n");
    context.out.write("Icons, not boxes, on a line: this terminal shows those. Material ones need any Nerd Font on "
                      "this computer; the\n");
    context.out.write("others a Nerd Font as the terminal's own font (or a terminal with the icons built in).\n");
    const auto terminal = IconTerminal::current(context.paths, ::getpid());
    // An unrecognised terminal is an answer, not an error: the sample rows above are still of use,
    // and the status stays 0.
    if (!terminal) {
        context.out.write("Quillfen can't tell which terminal this is, so prompts here use standard symbols.\n");
        return 0;
    }
    const auto report = icons.report(*terminal, NerdFonts::installedFamilies());
    const bool ready = report.status == TerminalIcons::Status::ready;
    context.out.write(terminal->name + ": " + report.detail + ". Switch with: quillfen icons " +
                      (ready ? "off" : "on") + " " + terminal->id + "\n");
    return 0;
}

} // namespace

int runIcons(Words words, const ToolContext& context) {
    bool refresh = false;
    // The flag is accepted anywhere after "icons" and removed before the subcommand is read, so
    // "--refresh fonts" equals "fonts --refresh". One occurrence is removed; a second stays among
    // the words.
    if (auto found = std::find(words.begin(), words.end(), "--refresh"); found != words.end()) {
        words.erase(found);
        refresh = true;
    }
    // A bare "icons" means "status".
    const std::string subcommand = words.empty() ? "status" : words.front();
    const Words rest = words.empty() ? Words{} : Words(words.begin() + 1, words.end());
    const TerminalIcons icons = makeIcons(context);
    ProgressLine progress{.shown = ::isatty(2) == 1};
    if (subcommand == "status") {
        expectWords(rest, 0, "status");
        return status(icons, context);
    }
    if (subcommand == "font") {
        return font(rest, TerminalFont{icons}, context);
    }
    if (subcommand == "fonts") {
        expectWords(rest, 0, "fonts");
        return fonts(refresh, context);
    }
    if (subcommand == "install") {
        if (rest.size() > 1) {
            throw ToolError::usage({"icons", "install"});
        }
        const auto helper = requireHelper(context);
        const std::string name = rest.empty() ? std::string(icons::FontHelper::symbolsOnlyFont) : rest[0];
        // On failure the inner catch closes the progress line first and rethrows; then orFail
        // turns the exception into a ToolError. In the other order the message would continue on
        // the progress line.
        const auto installed = orFail([&] {
            try {
                return helper.install(name, downloadProgress(progress, context));
            } catch (...) {
                endProgressLine(progress, context);
                throw;
            }
        });
        endProgressLine(progress, context);
        const auto families =
            NerdFonts::families(std::vector<std::filesystem::path>(installed.files.begin(), installed.files.end()));
        context.out.write("installed " + platform::joined(families, ", ") + ": " + std::to_string(installed.files.size()) +
                          " files\n");
        // The last argument is the promptChanged value that setup and on take from their outcome.
        // An install has no such outcome, so it is false.
        printLines(IconsSetup::syncAfterChange(icons, true, false), context);
        return 0;
    }
    if (subcommand == "remove") {
        expectWords(rest, 1, "remove");
        const auto helper = requireHelper(context);
        const auto removed = orFail([&] { return helper.uninstall(rest[0]); });
        context.out.write("removed " + rest[0] + ": " + std::to_string(removed.size()) + " files\n");
        printLines(IconsSetup::syncAfterChange(icons, false, false), context);
        return 0;
    }
    if (subcommand == "setup") {
        expectWords(rest, 0, "setup");
        // Covers the terminals installed on this computer, not all those known, in one call with
        // one shared progress line.
        const auto outcome = icons.turnOnAll(IconTerminal::installed(context.paths), downloadProgress(progress, context));
        endProgressLine(progress, context);
        printLines(outcome.lines, context);
        printLines(IconsSetup::syncAfterChange(icons, true, outcome.promptChanged), context);
        return 0;
    }
    if (subcommand == "on") {
        const auto terminal = terminalArgument(rest, {"icons", "on"});
        // Declared outside the try because the lines and promptChanged are read after the progress
        // line has been closed.
        TerminalIcons::Outcome outcome;
        try {
            outcome = icons.turnOn(terminal, NerdFonts::installedFamilies(), downloadProgress(progress, context));
        } catch (const std::exception& error) {
            endProgressLine(progress, context);
            throw ToolError::failure(error.what());
        }
        endProgressLine(progress, context);
        printLines(outcome.lines, context);
        printLines(IconsSetup::syncAfterChange(icons, true, outcome.promptChanged), context);
        return 0;
    }
    if (subcommand == "off") {
        const auto terminal = terminalArgument(rest, {"icons", "off"});
        // Nothing is downloaded here, so orFail is enough and no progress line needs closing.
        printLines(orFail([&] { return icons.turnOff(terminal, NerdFonts::installedFamilies()); }), context);
        printLines(IconsSetup::syncAfterChange(icons, false, false), context);
        return 0;
    }
    if (subcommand == "test") {
        expectWords(rest, 0, "test");
        return test(icons, context);
    }
    throw ToolError::usage({"icons"}, "unknown command: quillfen icons " + subcommand);
}

} // namespace quillfen::tool
