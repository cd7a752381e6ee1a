#include "quillfen/Commands.hpp"

#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "platform/UserPaths.hpp"
#include "session-hub/ChannelDirectory.hpp"

#include <algorithm>

namespace quillfen::tool {

namespace {

using prompt::GlyphChoice;
using prompt::ThemeStore;

// The running app reloads the theme settings; open shells load the new prompt files at
// their next prompt. Both are best effort: the change itself is done.
void announceThemeChange(const ToolContext& context) {
    try {
        settings::SettingsChannel::shared().postChanged({"prompt.theme"});
    } catch (const std::exception&) {
    }
    hub::ChannelDirectory(context.paths).broadcast(protocol::AppMessage::themeChanged());
}

int list(const ThemeStore& store, const ToolContext& context) {
    const auto selection = store.readSelection();
    const auto entries = store.entries();
    std::string out;
    for (const auto& entry : entries) {
        if (!entry.item) {
            out += "  " + entry.id + " (unusable: " + entry.problem.value_or("unknown problem") + ")\n";
            continue;
        }
        out += std::string(selection && selection->theme == entry.id ? "*" : " ") + " " + entry.id +
               (entry.builtIn ? "" : " (yours)") + "\n";
        if (!entry.item->description.empty()) {
            out += "    " + entry.item->description + "\n";
        }
        if (!entry.item->credit.empty()) {
            out += "    " + entry.item->credit + "\n";
        }
    }
    if (selection) {
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const auto& entry) { return entry.id == selection->theme; });
        if (!listed) {
            out += "* " + selection->theme + "\n";
        }
        out += "glyphs: " + std::string(prompt::glyphchoice::rawValue(selection->glyphs)) + "\n";
    } else {
        out += "no theme in use: the prompt is drawn by your shell setup\n";
    }
    out += "your own themes: " + store.userDirectory().string() + "/<name>.json\n";
    context.out.write(out);
    return 0;
}

int set(Words words, const ThemeStore& store, const ToolContext& context) {
    std::optional<GlyphChoice> glyphs;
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
    if (!glyphs) {
        const auto selection = store.readSelection();
        glyphs = selection ? selection->glyphs : GlyphChoice::automatic;
    }
    try {
        store.set(words[0], *glyphs, transient, instant);
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
    context.out.write(prompt::themeSummary(store) + "\n");
    announceThemeChange(context);
    return 0;
}

int off(const Words& words, const ThemeStore& store, const ToolContext& context) {
    if (!words.empty()) {
        throw ToolError::usage({"theme", "off"});
    }
    try {
        store.turnOff();
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
    context.out.write("the prompt is drawn by your shell setup again\n");
    announceThemeChange(context);
    return 0;
}

} // namespace

int runTheme(Words words, const ToolContext& context) {
    if (words.empty()) {
        throw ToolError::usage({"theme"});
    }
    const std::string command = words[0];
    words.erase(words.begin());
    const ThemeStore store(context.paths.environment());
    if (command == "list") {
        if (!words.empty()) {
            throw ToolError::usage({"theme", "list"});
        }
        return list(store, context);
    }
    if (command == "set") {
        return set(std::move(words), store, context);
    }
    if (command == "off") {
        return off(words, store, context);
    }
    if (command == "preview") {
        // Drawing themes with sample values comes with the theme preview.
        throw ToolError::failure(context.programName + " theme preview is not in this build");
    }
    throw ToolError::usage({"theme"}, "unknown command: theme " + command);
}

} // namespace quillfen::tool
