/*
 * Builds the settings entries for the app's own window and for its zsh, short-name and
 * input-method support, and carries out the changes behind them. addTo hands two builder functions
 * to the catalogue; each returns entries whose get and set closures receive a SettingsContext when
 * they run, so reads reflect the defaults at that moment. The file keeps no state of its own: what
 * persists goes through context.defaults, context.paths and the installers. Setters turn bad text
 * or a failed step into an exception, and otherwise return an ActionResult whose lines tell the
 * user what happened. The login and accessibility entries differ, as they name requests for the
 * running app instead of touching the defaults.
 */
#include "QuillfenLook/AppTerminalSettings.hpp"

#include <cctype>
#include <chrono>
#include <system_error>
#include <unistd.h>
#include <variant>

#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "platform/Clock.hpp"
#include "quillfen_input/InputMethodInstall.hpp"
#include "platform/Strings.hpp"

namespace fs = std::filesystem;

namespace quillfen::look::AppTerminalSettings {

using settings::Action;
using settings::ActionResult;
using settings::AppCustomColor;
using settings::AppCustomColors;
using settings::AppDefaults;
using settings::AppLookDefaults;
using settings::AppRequest;
using settings::AppThemeChoice;
using settings::CatalogSources;
using color::RGB;
using color::RGBA;
using settings::Setting;
using settings::SettingInfo;
using settings::SettingStorage;
using settings::SettingValueInfo;
using settings::SettingsContext;
using settings::SettingsError;
using settings::actionEntry;
using settings::allAppThemeChoices;
using settings::appThemeChoiceSettingValues;
using settings::onOffValues;
using settings::parseAppAppearance;
using settings::parseAppThemeChoice;
using settings::parseBool;
using settings::parseRGBColor;

namespace {

std::string onOff(bool on) { return on ? "on" : "off"; }

// Lower-cases the text from hex(), so that the value shown and the default value have the same
// form and can be compared as strings.
std::string lowerHex(const RGBA& color) {
    std::string hex = color.hex();
    for (char& c : hex) {
        // tolower is undefined for negative values other than EOF, and char may be signed, hence
        // the detour through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex;
}

// Builds one color entry around a slot. The closures capture the slot by value because they
// outlive this call. The default comes from AppCustomColors::defaults(), while get goes through
// appColorValue and reports the color in effect, so the two can differ even if the user never set
// this color, for instance with a preset in use.
Setting appColorSetting(std::string key, std::string summary, AppCustomColor slot, std::string details) {
    return actionEntry({.key = std::move(key),
                        .summary = std::move(summary),
                        .details = std::move(details),
                        .valueSyntax = "#rrggbb",
                        .values = {},
                        .defaultValue = lowerHex(AppCustomColors::defaults()[slot])},
                       {.get = [slot](const SettingsContext& context) { return appColorValue(slot, context.defaults); },
                        .set = [slot](const SettingsContext& context, std::string_view text) {
                            return setAppColor(slot, text, context);
                        }});
}

// Derives the accepted values from allAppThemeChoices, so a new preset shows up here without an
// edit. The custom choice gets its own wording because its colors come from the three color
// entries and not from a fixed set.
std::vector<SettingValueInfo> appColorsValues() {
    std::vector<SettingValueInfo> values;
    for (auto choice : allAppThemeChoices) {
        values.push_back({rawValue(choice), choice == AppThemeChoice::custom
                                                ? "app.accent, app.glow-lead and app.glow-trail"
                                                : "The " + title(choice) + " colors"});
    }
    return values;
}

} // namespace

std::string appColorValue(AppCustomColor slot, const platform::Defaults& defaults) {
    return lowerHex(AppLookDefaults(defaults).colors()[slot]);
}

// Parses before it touches the defaults, so a malformed color throws and changes nothing. Storing
// a color can also move app.colors from a preset to custom; setCustomColor then returns the preset
// that was left, and the result reports that second change.
ActionResult setAppColor(AppCustomColor slot, std::string_view text, const SettingsContext& context) {
    const RGB color = parseRGBColor(text);
    // Scales 8-bit channels to the 0 to 1 range with full opacity: #336699 becomes 0.2, 0.4, 0.6,
    // 1.0. The divisor has to be floating point, since integer division would turn every channel
    // below 255 into 0.
    const RGBA value{color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1.0};
    ActionResult result;
    if (auto left = AppLookDefaults(context.defaults).setCustomColor(slot, value)) {
        result.lines.push_back("app.colors: " + rawValue(*left) + " \u2192 custom (starting from " + title(*left) +
                               "'s colors)");
        // Names the other key whose value moved, so that a caller can tell that more than the
        // requested setting changed.
        result.alsoChanged.push_back("app.colors");
    }
    return result;
}

// Entries are listed in the order they are pushed. The first five read and write through
// AppLookDefaults; the last two carry AppRequest values, so building or listing them does not ask
// the app anything.
std::vector<Setting> appSettings() {
    const std::string glowDetails =
        "Setting it picks app.colors custom, starting from the colors of the preset in use.";
    std::vector<Setting> out;
    out.push_back(actionEntry(
        {.key = "app.appearance",
         .summary = "Whether Quillfen's window is light or dark, or follows the desktop",
         .details = "The popup has its own: popup.theme.",
         .valueSyntax = "system|light|dark",
         .values = {{"system", "As the desktop is"}, {"light", "Always light"}, {"dark", "Always dark"}},
         .defaultValue = "system"},
        {.get = [](const SettingsContext& context) { return rawValue(AppLookDefaults(context.defaults).appearance()); },
         .set = [](const SettingsContext& context, std::string_view text) {
             // The parser runs as the argument, before setAppearance is entered, so text it
             // rejects throws with the stored appearance intact. app.colors below works the same
             // way.
             AppLookDefaults(context.defaults).setAppearance(parseAppAppearance(text));
             return ActionResult{};
         }}));
    out.push_back(actionEntry(
        {.key = "app.colors",
         .summary = "The colors of Quillfen's window: its accent and the glows behind every page",
         .details =
             "custom: the colors app.accent, app.glow-lead and app.glow-trail; setting one of them picks custom.",
         .valueSyntax = platform::joined(appThemeChoiceSettingValues(), "|"),
         .values = appColorsValues(),
         .defaultValue = "rose"},
        {.get = [](const SettingsContext& context) {
             return rawValue(AppLookDefaults(context.defaults).themeChoice());
         },
         .set = [](const SettingsContext& context, std::string_view text) {
             AppLookDefaults(context.defaults).setThemeChoice(parseAppThemeChoice(text));
             return ActionResult{};
         }}));
    out.push_back(appColorSetting("app.accent",
                                  "The accent of buttons, switches and the selection in Quillfen's window",
                                  AppCustomColor::accent,
                                  "On a dark window it is made lighter, on a light one darker, as far as text in it "
                                  "needs to stay readable. " +
                                      glowDetails));
    out.push_back(appColorSetting("app.glow-lead", "The glow at the top left of every page in Quillfen's window",
                                  AppCustomColor::lead, glowDetails));
    out.push_back(appColorSetting("app.glow-trail", "The glow at the bottom right of every page in Quillfen's window",
                                  AppCustomColor::trail, glowDetails));
    // Login state is owned by the running app, so set does no work itself: it only translates the
    // text into the request to send. Text that parseBool rejects throws before a request is
    // chosen.
    out.push_back({{.key = "app.open-at-login",
                    .summary = "Quillfen opens when you log in",
                    .details = "Changed through the running app, which keeps its login item as an autostart entry "
                               "in ~/.config/autostart.",
                    .valueSyntax = "on|off",
                    .values = onOffValues(),
                    .defaultValue = "off"},
                   SettingStorage::app({.get = AppRequest::openAtLogin, .set = [](std::string_view text) {
                                            return parseBool(text) ? AppRequest::enableOpenAtLogin
                                                                   : AppRequest::disableOpenAtLogin;
                                        }})});
    // There is no default to go back to and no setter: readOnly is set, and the set function is
    // left empty, so it must not be called.
    out.push_back({{.key = "app.accessibility",
                    .summary = "Whether Quillfen may use Accessibility to find the text cursor in other apps",
                    .details = "Read-only: the desktop's accessibility bus (AT-SPI) must be on; Quillfen reads the "
                               "text cursor through it.",
                    .valueSyntax = "granted|not granted",
                    .values = {{"granted", "The popup opens at the cursor in any terminal"},
                               {"not granted", "Only terminals that report the cursor themselves"}},
                    .defaultValue = std::nullopt,
                    .readOnly = true},
                   SettingStorage::app({.get = AppRequest::accessibility, .set = {}})});
    return out;
}

// The getters read the stored choice, not the state of the disk. After a failed install,
// terminals.integration can therefore still report on, because setIntegration stores the choice
// before it changes files.
std::vector<Setting> terminalSettings() {
    std::vector<Setting> out;
    out.push_back(actionEntry(
        {.key = "terminals.integration",
         .summary = "Autocomplete, the prompt and the colors in every new zsh tab",
         .details = "on: Quillfen's script is sourced from a marked block at the end of ~/.zshrc (backed up first), "
                    "with `quillfen` (and terminals.short-name) on PATH; off: the block, the script and the compiled "
                    "prompt go (your choices stay). Open tabs keep what they loaded until they close.",
         .valueSyntax = "on|off",
         .values = onOffValues(),
         .defaultValue = "on"},
        {.get = [](const SettingsContext& context) {
             return onOff(AppDefaults(context.defaults).shellIntegrationEnabled());
         },
         .set = [](const SettingsContext& context, std::string_view text) { return setIntegration(text, context); }}));
    out.push_back(actionEntry(
        {.key = "terminals.short-name",
         .summary = "A shorter name to type instead of quillfen (qf theme set pure)",
         .details = "Letters, digits and . _ + -. A name a command, alias, function or shell builtin already has in a "
                    "new zsh is refused: that one would run instead. none: only quillfen. New tabs have it.",
         .valueSyntax = "<name>|none",
         .values = {{std::string(shell::ShortName::defaultName), "Short for quillfen"}, {"none", "Only quillfen"}},
         .defaultValue = std::string(shell::ShortName::defaultName)},
        {.get = [](const SettingsContext& context) {
             // An empty stored name stands for no short name. It is shown as "none", the word
             // setShortName turns back into an empty name, so a value read here can be written
             // back unchanged.
             auto name = AppDefaults(context.defaults).shortName();
             return name.empty() ? std::string("none") : name;
         },
         .set = [](const SettingsContext& context, std::string_view text) { return setShortName(text, context); }}));
    out.push_back(actionEntry(
        {.key = "terminals.zed-input",
         .summary = "The popup in Zed's terminal, through a hidden input method",
         .details = "Zed's terminal is invisible to Accessibility; an input method sees its text cursor. on: Quillfen "
                    "registers its IBus input method and selects it (now when it runs, else when it opens); it "
                    "leaves your keyboard layout alone and never reads what you type. off: turned off and its "
                    "registration removed.",
         .valueSyntax = "on|off",
         .values = onOffValues(),
         .defaultValue = "off"},
        {.get = [](const SettingsContext& context) { return onOff(AppDefaults(context.defaults).zedInputMethod()); },
         .set = [](const SettingsContext& context, std::string_view text) { return setZedInput(text, context); }}));
    return out;
}

// Stores the functions themselves without calling them; the lists are built when the catalogue
// invokes them.
void addTo(CatalogSources& sources) {
    sources.app = appSettings;
    sources.terminals = terminalSettings;
}

// Parses, stores the choice, then installs or uninstalls the zsh script. Text that does not parse
// changes nothing, but a failure after the store leaves the new choice in place while the shell
// files may not match it. Exceptions from the file work are rethrown as SettingsError with the
// abbreviated rc path in the message.
ActionResult setIntegration(std::string_view text, const SettingsContext& context) {
    const bool on = parseBool(text);
    AppDefaults(context.defaults).setShellIntegrationEnabled(on);
    const auto installer = shell::ShellInstaller::zsh(context.paths);
    const std::string rc = context.paths.abbreviated(installer.rcFile.string());
    ActionResult result;
    try {
        const auto now = context.clock->date();
        if (!on) {
            const auto removed = installer.uninstall(now);
            // A start-up file that does not read as text still holds its block.
            if (const auto failure = removed.summary(installer.shellFolder()).failure; !failure.empty()) {
                throw SettingsError(failure);
            }
            // Turning it off when nothing was installed is not an error; it gets its own line, so
            // the user is not told of a backup.
            result.lines.push_back(removed ? "removed from " + rc +
                                                 " (backed up first); open tabs keep it until they close"
                                           : "it was not installed");
            return result;
        }
        // A stored name that breaks the naming rules never becomes a link path.
        const auto installed =
            ShellIntegration::install(installer, context.cli, shell::ShortName::stored(context.defaults),
                                      context.appearance, context.paths, now);
        // An unchanged result means there is nothing new to load, so the advice to open a new tab
        // is left out.
        if (installed.kind == shell::ShellInstaller::InstallResult::Kind::unchanged) {
            result.lines.push_back("already installed in " + rc);
        } else {
            std::string line = "sourced from the end of " + rc;
            // A backup path is present only for some installs, so test it before dereferencing.
            if (installed.backup) {
                const platform::UserPaths& paths = context.paths;
                line += " (backup: " + paths.abbreviated(installed.backup->string()) + ")";
            }
            result.lines.push_back(line + ": open a new terminal tab to load it");
        }
    } catch (const std::exception& error) {
        throw SettingsError("could not update " + rc + ": " + error.what());
    }
    return result;
}

// Checks the name first and links it last, so a refused name throws before linkShortName is
// reached. "none" is matched exactly, in lower case, and becomes an empty name; that empty name
// still goes through the check and the link call, which is how a short name is given up.
ActionResult setShortName(std::string_view text, const SettingsContext& context) {
    const std::string name = text == "none" ? std::string() : std::string(text);
    const auto installer = shell::ShellInstaller::zsh(context.paths);
    const auto verdict = shell::ShortName::check(name, installer.binFolder(), context.paths);
    if (const auto* invalid = std::get_if<shell::ShortName::Invalid>(&verdict)) {
        throw SettingsError(invalid->message);
    }
    // Taken carries one or more lines saying what holds the name; they are joined with "; " into a
    // single message.
    if (const auto* taken = std::get_if<shell::ShortName::Taken>(&verdict)) {
        throw SettingsError(name + " is taken (" + platform::joined(taken->lines, "; ") + "); pick another name");
    }
    bool linked = false;
    try {
        linked = ShellIntegration::linkShortName(name, context.defaults, installer, context.cli);
    } catch (const std::exception& error) {
        throw SettingsError("could not link " + name + ": " + error.what());
    }
    ActionResult result;
    // With "none" there is no name to announce, so no line is added even when linkShortName
    // returns true.
    if (linked && !name.empty()) {
        result.lines.push_back("new terminal tabs run quillfen as " + name);
    }
    return result;
}

fs::path inputMethodFolder(const platform::UserPaths& paths) {
    return input::InputMethodInstall::componentFolder(paths);
}

bool removeInputMethod(const platform::UserPaths& paths) { return input::InputMethodInstall::remove(paths, false); }

// Stores the choice before acting on it. Turning it on ends there, with a line saying that the app
// does the rest; turning it off removes the registration right away. If that removal throws, the
// stored choice is already off.
ActionResult setZedInput(std::string_view text, const SettingsContext& context) {
    const bool on = parseBool(text);
    AppDefaults(context.defaults).setZedInputMethod(on);
    ActionResult result;
    if (on) {
        result.lines.push_back("Quillfen turns its input method on (when it opens, if it is not running)");
        return result;
    }
    const platform::UserPaths& paths = context.paths;
    bool removed = false;
    try {
        removed = removeInputMethod(paths);
    } catch (const std::exception& error) {
        throw SettingsError(std::string("could not turn the input method off: ") + error.what());
    }
    // When nothing was removed the result has no lines, so switching off twice succeeds quietly.
    if (removed) {
        result.lines.push_back("input method turned off, its registration removed from " +
                               paths.abbreviated(inputMethodFolder(paths).string()));
    }
    return result;
}

} // namespace quillfen::look::AppTerminalSettings
