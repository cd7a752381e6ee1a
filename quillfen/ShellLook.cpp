/*
 * Each public operation wraps its work in a lambda and passes it to change, which supplies the
 * settings context, turns exceptions into ToolError and announces the result. The colour
 * operations return the library's own result, while the theme operations write through a
 * ThemeStore and build theirs with told.
 */
#include "quillfen/ShellLook.hpp"
#include "quillfen/PassThrough.hpp"
#include "quillfen/ToolSettingsHooks.hpp"

#include "QuillfenColors/ColorActions.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::tool::ShellLook {

namespace {

// The store's error ends the run with its message alone, before anything is printed.
template <class Change>
void change(const ToolContext& context, const std::string& key, Change&& make) {
    settings::ActionResult result;
    try {
        result = make(settingsContext(context));
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
    // The key named by the caller comes first, followed by the others the change touched; with an
    // empty alsoChanged, one key is announced.
    std::vector<std::string> keys{key};
    keys.insert(keys.end(), result.alsoChanged.begin(), result.alsoChanged.end());
    printAndAnnounce(result, keys, context);
}

// A theme change: its lines, and open shells are told.
settings::ActionResult told(std::vector<std::string> lines) {
    return settings::ActionResult{.lines = std::move(lines), .shells = true, .native = {}, .alsoChanged = {}};
}

} // namespace

void colorsOn(const colors::ColorSelection& selection, const ToolContext& context) {
    // Read before the change runs, because applyColors is given the selection that was in force
    // until then.
    const auto previous = colors::ColorStore(context.paths).readSelection();
    change(context, "colors.scheme", [&](const settings::SettingsContext& settingsContext) {
        return colors::applyColors(selection, previous, settingsContext);
    });
}

void colorsOff(const ToolContext& context) {
    change(context, "colors.scheme", [](const settings::SettingsContext& settingsContext) {
        return colors::turnOffColors(settingsContext);
    });
}

void themeOn(const std::string& reference, std::optional<prompt::GlyphChoice> glyphs, std::optional<bool> transient,
             std::optional<bool> instant, const ToolContext& context) {
    change(context, "prompt.theme", [&](const settings::SettingsContext& settingsContext) {
        const prompt::ThemeStore store(settingsContext.paths);
        // Left-out glyphs are filled in here, inside the callback, so that an error while reading
        // the selection also ends as ToolError.
        if (!glyphs) {
            const auto selection = store.readSelection();
            glyphs = selection ? selection->glyphs : prompt::GlyphChoice::automatic;
        }
        store.set(reference, *glyphs, transient, instant);
        // The summary is made from the store, so it has to come after set.
        return told({prompt::themeSummary(store)});
    });
}

void themeOff(const ToolContext& context) {
    change(context, "prompt.theme", [](const settings::SettingsContext& settingsContext) {
        prompt::ThemeStore(settingsContext.paths).turnOff();
        return told({"the prompt is drawn by your shell setup again"});
    });
}

} // namespace quillfen::tool::ShellLook
