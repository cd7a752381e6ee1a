/*
 * Brings the icon-terminals file, the ascii-terminals file and the open shells in line with the
 * reports on the installed terminals. Reports are built from the terminals and the font list, the
 * files are refreshed, and the shells get a themeChanged message when something changed. Failures
 * of the file writes and of the broadcast are caught here, so the caller carries on;
 * syncAfterChange turns some of them into lines to show.
 */
#include "QuillfenLook/IconsSetup.hpp"

#include "QuillfenIcons/AsciiTerminals.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "shell-protocol/AppMessage.hpp"

namespace quillfen::look::IconsSetup {

using settings::SettingsChannel;

namespace {

// Outcome of one attempt at the icon-terminals file: changed stays false when failure is set,
// because the exception comes before the assignment.
struct Written {
    bool changed = false;
    std::optional<std::string> failure;
};

Written write(const icons::TerminalIcons& icons, const std::vector<icons::TerminalIcons::Report>& reports) {
    Written out;
    try {
        out.changed = icons.writeIconTerminals(reports);
    } catch (const std::exception& error) {
        out.failure = error.what();
    }
    return out;
}

// Returns 0 when the channel directory can't be prepared or the broadcast throws, so a caller
// can't tell that from having no open shells.
std::int64_t tellShells(const icons::TerminalIcons& icons) {
    try {
        return hub::ChannelDirectory(icons.paths).prepare().broadcast(protocol::AppMessage::themeChanged());
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

std::vector<icons::TerminalIcons::Report> iconReports(const icons::TerminalIcons& icons) {
    std::vector<icons::TerminalIcons::Report> reports;
    // The font list is fetched once and shared by every report; without an installedFonts hook the
    // terminals are reported on with an empty list.
    const auto families = icons.installedFonts ? icons.installedFonts() : std::vector<std::string>{};
    for (const auto& terminal : icons::IconTerminal::installed(icons.paths)) {
        reports.push_back(icons.report(terminal, families));
    }
    return reports;
}

void publishIconReports(const icons::TerminalIcons& icons, const std::vector<icons::TerminalIcons::Report>& reports) {
    bool changed = write(icons, reports).changed;
    try {
        // refresh stands left of the || so that it runs even when the first file already changed;
        // the other order would skip it.
        changed = icons::AsciiTerminals::refresh(icons.paths) || changed;
    } catch (const std::exception&) {
        // The ascii-terminals file stays as it was.
    }
    if (changed) {
        tellShells(icons);
    }
}

std::vector<icons::TerminalIcons::Report> refreshIconTerminals(const icons::TerminalIcons& icons) {
    auto reports = iconReports(icons);
    publishIconReports(icons, reports);
    return reports;
}

std::vector<std::string> syncAfterChange(const icons::TerminalIcons& icons, bool adjustGlyphs, bool postChanged) {
    if (postChanged) {
        try {
            SettingsChannel::shared(icons.paths).postChanged({"prompt.symbol"});
        } catch (const std::exception&) {
        }
    }
    std::vector<std::string> lines;
    bool tell = postChanged;
    try {
        const prompt::ThemeStore themes(icons.paths);
        auto selection = themes.library().readSelection();
        // Only an explicit unicode choice moves to automatic; theme, transient and instant are
        // passed on as they were.
        if (adjustGlyphs && selection && selection->glyphs == prompt::GlyphChoice::unicode) {
            try {
                themes.set(selection->theme, prompt::GlyphChoice::automatic, selection->transient, selection->instant);
                lines.push_back("prompt.glyphs: auto (icons in the terminals that show them)");
                tell = true;
            } catch (const std::exception& error) {
                lines.push_back(std::string("prompt.glyphs stays unicode: ") + error.what());
            }
        }
    } catch (const std::exception&) {
    }
    auto written = write(icons, iconReports(icons));
    try {
        written.changed = icons::AsciiTerminals::refresh(icons.paths) || written.changed;
    } catch (const std::exception&) {
    }
    if (written.failure) {
        lines.push_back("could not write " + icons.paths.abbreviated(icons.iconTerminalsFile().string()) + ": " +
                        *written.failure);
        // After a failed write, go on only if a posted change or a new glyph choice still has to
        // reach the shells.
        if (!tell) {
            return lines;
        }
    }
    if (!written.changed && !tell) {
        return lines;
    }
    lines.push_back("open shells asked to switch: " + std::to_string(tellShells(icons)));
    return lines;
}

} // namespace quillfen::look::IconsSetup
