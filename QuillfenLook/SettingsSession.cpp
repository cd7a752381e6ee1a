/*
 * Runs the settings commands list, get, set and reset on catalogue entries whose values live in
 * stores, behind actions or in the running app. set and reset take the store locks, look the key
 * up in a lazily built registry and hand a batch of changes to apply, which handles actions and
 * app settings first and then loads, edits and saves each store once. Changed keys and flags
 * gather in the session until flush announces them, also after a failure. Adding or removing a
 * text part changes which keys exist, so the registry is rebuilt after it.
 */
#include "QuillfenLook/SettingsSession.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <variant>

#include "QuillfenColors/ColorActions.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenLook/ColorSettings.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenSettings/StoreLock.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::look {

using settings::Action;
using settings::ActionResult;
using settings::AppRequest;
using settings::AppStorage;
using settings::CatalogSources;
using settings::FieldKind;
using settings::FieldStorage;
using settings::Setting;
using settings::SettingInfo;
using settings::SettingsCatalog;
using settings::SettingsChannelError;
using settings::SettingsContext;
using settings::SettingsError;
using settings::StoreLock;
using settings::TextPartOwner;
using settings::ValueError;
using settings::lockStore;
using settings::lowerCased;

namespace {

using colors::ColorScheme;
using prompt::PromptDesign;
using shell::TabTitleDesign;
using ui::PopupStyle;

constexpr std::string_view promptNotInUse =
    "the prompt made in Settings is not in use: `quillfen settings set prompt.theme custom` uses it";
constexpr std::string_view customNotInUse =
    "the custom colors are not in use: `quillfen settings set colors.scheme custom` uses them";

// The stores that keep settings inside a value, read at one moment.
struct Snapshot {
    PopupStyle popup;
    PromptDesign design;
    TabTitleDesign tabTitle;
    // Empty exactly when schemeError is set; valueOf rethrows that error for the entries that need
    // the scheme.
    std::optional<ColorScheme> scheme;
    std::exception_ptr schemeError;
};

// Falls back to the default design when none is saved, so reading and editing both have a value to
// start from.
PromptDesign loadDesign(const SettingsContext& context) {
    return prompt::ThemeStore(context.paths).loadDesign().value_or(PromptDesign::defaultDesign());
}

Snapshot takeSnapshot(const SettingsContext& context) {
    Snapshot snapshot{ui::PopupSettings::load(context.defaults), loadDesign(context),
                      shell::TabTitleStore(context.paths).load(), std::nullopt, nullptr};
    // A scheme that can't be loaded is remembered instead of thrown, so list and get still work
    // for the settings that don't need it.
    try {
        snapshot.scheme = ColorSettings::customSchemeToEdit(context).scheme;
    } catch (const std::exception&) {
        snapshot.schemeError = std::current_exception();
    }
    return snapshot;
}

template <class Value>
std::string fieldValue(const Setting& setting, const Value& value) {
    // The accessors are typed by the value they work on; an entry without accessors for this Value
    // gives a null field and is reported by its key.
    const auto* field = setting.storage.field<Value>();
    if (!field) {
        throw SettingsError(setting.info.key + ": this build cannot read it");
    }
    return field->get(value);
}

// A setting's raw value; an app setting reads "?" (its callers ask the app).
std::string valueOf(const Setting& setting, const Snapshot& snapshot, const SettingsContext& context) {
    if (const auto* action = setting.storage.action()) {
        return action->get(context);
    }
    if (setting.storage.app()) {
        return "?";
    }
    // Relies on storage that is neither an action nor an app setting being a field, so that
    // fieldKind has a value to dereference.
    switch (*setting.storage.fieldKind()) {
    case FieldKind::popup:
        return fieldValue(setting, snapshot.popup);
    case FieldKind::design:
        return fieldValue(setting, snapshot.design);
    case FieldKind::tabTitle:
        return fieldValue(setting, snapshot.tabTitle);
    case FieldKind::customScheme:
        if (!snapshot.scheme) {
            std::rethrow_exception(snapshot.schemeError);
        }
        return fieldValue(setting, *snapshot.scheme);
    }
    return "?";
}

// A setter's failure as the whole message of the refused change.
SettingsError refused(const std::string& key, std::string_view text, const std::exception& error) {
    // A ValueError only knows what was expected, so the key and the typed text are added here; any
    // other exception keeps its own message after the key.
    if (const auto* value = dynamic_cast<const ValueError*>(&error)) {
        return SettingsError(key + ": expected " + value->expected() + ", got " + std::string(text));
    }
    return SettingsError(key + ": " + errorMessage(error));
}

// Wraps a store failure in the phase's message.
template <class F>
auto wrapped(std::string_view prefix, F&& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        // Only the text survives, not the exception's type, so don't wrap work whose ValueError
        // still has to reach refused.
        throw SettingsError(std::string(prefix) + errorMessage(error));
    }
}

// Whether reset has something to go back to: a field needs its own reset function, an action needs
// a default value, and an app setting needs both a setter and a default.
bool resettable(const Setting& setting) {
    if (auto kind = setting.storage.fieldKind()) {
        const auto& any = std::get<FieldStorage>(setting.storage.value);
        switch (*kind) {
        case FieldKind::popup:
            return any.as<PopupStyle>() && any.as<PopupStyle>()->reset;
        case FieldKind::design:
            return any.as<PromptDesign>() && any.as<PromptDesign>()->reset;
        case FieldKind::tabTitle:
            return any.as<TabTitleDesign>() && any.as<TabTitleDesign>()->reset;
        case FieldKind::customScheme:
            return any.as<ColorScheme>() && any.as<ColorScheme>()->reset;
        }
    }
    if (setting.storage.action()) {
        return setting.info.defaultValue.has_value();
    }
    const auto* app = setting.storage.app();
    return app && app->set && setting.info.defaultValue;
}

// fieldKind is empty for actions and app settings, and an empty optional equals no kind, so these
// never count.
bool holds(const std::vector<SettingChange>& batch, FieldKind kind) {
    return std::any_of(batch.begin(), batch.end(),
                       [kind](const SettingChange& change) { return change.setting.storage.fieldKind() == kind; });
}

std::string readOnlyMessage(const SettingInfo& info) {
    return info.key + " is read-only. " + info.details.value_or("");
}

} // namespace

std::string errorMessage(const std::exception& error) { return error.what(); }

// Counts the insertions, deletions and replacements that turn a into b, in graphemes, so an
// accented letter is one step. A single row of the usual table is kept and overwritten for each
// grapheme of a. For "cat" and "cart" the row starts as 0 1 2 3 4, becomes 1 0 1 2 3, then 2 1 0 1
// 2, and ends in 1: one insertion.
std::size_t editDistance(std::string_view a, std::string_view b) {
    const auto left = platform::graphemes(a);
    const auto right = platform::graphemes(b);
    std::vector<std::size_t> row(right.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= left.size(); ++i) {
        // Holds the previous row's value at j - 1, which the loop overwrites before it is needed;
        // above saves the next one in time.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= right.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (left[i - 1] == right[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[right.size()];
}

// Returns at most three candidates near the typed key, nearest first. The typed text is lowercased
// but the candidates are not, so they are expected in lower case.
std::vector<std::string> suggestions(std::string_view typed, const std::vector<std::string>& candidates) {
    const std::string key = lowerCased(typed);
    const std::size_t length = platform::graphemeCount(key);
    // Short keys allow two edits, longer ones a third of their length: 5 graphemes allow 2, 9
    // allow 3 and 18 allow 6.
    const std::size_t threshold = length < 6 ? 2 : length / 3;
    std::vector<std::pair<std::size_t, std::size_t>> near; // distance, catalogue position
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        std::size_t distance = editDistance(key, candidate);
        // A typed ending or beginning of a key counts as nearly right however long the rest is.
        // "accent" is 4 edits from "app.accent", over its threshold of 2, but the match on
        // ".accent" lowers that to 1 and the key is suggested.
        if (candidate.ends_with("." + key) || candidate.starts_with(key)) {
            distance = std::min<std::size_t>(distance, 1);
        }
        if (distance <= threshold) {
            near.emplace_back(distance, i);
        }
    }
    // Pairs compare by distance first and position second, so equally near keys come out in
    // catalogue order.
    std::stable_sort(near.begin(), near.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) {
        out.push_back(candidates[near[i].second]);
    }
    return out;
}

SettingsSession::SettingsSession(Usage usage, SettingsContext context, SettingsHooks hooks,
                                 const CatalogSources& sources)
    : usage(std::move(usage)), context(std::move(context)), hooks(std::move(hooks)), sources_(sources) {}

// Each text part of the prompt and of the tab title brings its own entries, so the catalogue is
// built from the ids now in the two stores. Call it after a text part is added or removed, or the
// lookups work on the old keys.
void SettingsSession::rebuildRegistry() {
    std::vector<std::string> promptTexts;
    for (const auto& block : loadDesign(context).blocks) {
        if (block.kind == PromptDesign::Block::Kind::text) {
            promptTexts.push_back(block.id);
        }
    }
    std::vector<std::string> titleTexts;
    for (const auto& part : shell::TabTitleStore(context.paths).load().parts) {
        if (part.kind == TabTitleDesign::Kind::text) {
            titleTexts.push_back(part.id);
        }
    }
    registry_ = SettingsCatalog::all(promptTexts, titleTexts, sources_);
}

// Built on first use and then kept. The reference shows the new content after rebuildRegistry, so
// don't hold iterators or element pointers across one.
const std::vector<Setting>& SettingsSession::registry() {
    if (!registry_) {
        rebuildRegistry();
    }
    return *registry_;
}

// Only builds the message; the callers throw it.
std::string SettingsSession::unknownSetting(std::string_view key) {
    std::vector<std::string> keys;
    for (const auto& s : registry()) {
        keys.push_back(s.info.key);
    }
    std::string message = "unknown setting: " + std::string(key);
    if (auto near = suggestions(key, keys); !near.empty()) {
        message += " (did you mean " + fmt::format("{}", fmt::join(near, ", ")) + "?)";
    }
    return message + "; `quillfen settings list` shows them all";
}

// Returns a copy, so the caller's setting outlives a later rebuild of the registry.
Setting SettingsSession::setting(std::string_view key) {
    const std::string wanted = lowerCased(key);
    for (const auto& s : registry()) {
        if (s.info.key == wanted) {
            return s;
        }
    }
    throw SettingsError(unknownSetting(wanted));
}

std::vector<Setting> SettingsSession::settings(std::string_view prefix) {
    const std::string wanted = lowerCased(prefix);
    std::vector<Setting> out;
    for (const auto& s : registry()) {
        // The added dot keeps a prefix to whole key segments: "app" takes "app.accent" but would
        // not take a key that starts with "apple.".
        if (s.info.key == wanted || s.info.key.starts_with(wanted + ".")) {
            out.push_back(s);
        }
    }
    return out;
}

// Shortens paths for display and, for a width other than 0, cuts the text from the left, because
// the end of a path says more than its start. The result is for people to read; comparisons must
// use the raw value.
std::string SettingsSession::shown(std::string_view value, std::size_t width) const {
    std::string text = context.paths.abbreviated(value);
    const auto characters = platform::graphemes(text);
    if (characters.size() <= width || width == 0) {
        return text;
    }
    std::string cut = "\u2026";
    // The ellipsis takes one place of the width. With 14 graphemes and a width of 10 the loop
    // starts at 5 and adds the last 9, which makes 10 in all.
    for (std::size_t i = characters.size() - (width - 1); i < characters.size(); ++i) {
        cut += characters[i];
    }
    return cut;
}

// words counts what follows the verb, so a known verb with the wrong number of arguments falls
// through to the usage error just like an unknown one.
void SettingsSession::run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return list(std::nullopt);
    }
    const std::string& verb = arguments[0];
    const std::size_t words = arguments.size() - 1;
    if (verb == "list" && words <= 1) {
        return list(words == 1 ? std::optional<std::string>(arguments[1]) : std::nullopt);
    }
    if (verb == "get" && words == 1) {
        return get(arguments[1]);
    }
    if (verb == "set" && words == 2) {
        return set(arguments[1], arguments[2]);
    }
    if (verb == "reset" && words == 1) {
        return reset(arguments[1]);
    }
    throw SettingsError(usage ? usage() : std::string());
}

// Works in two passes: the first reads every value and measures the columns, the second prints the
// rows group by group. A value that has to come from the app and can't be had shows as "?", with
// one note at the end to explain it.
void SettingsSession::list(const std::optional<std::string>& prefix) {
    std::vector<Setting> kept = prefix ? settings(*prefix) : registry();
    if (kept.empty()) {
        throw SettingsError(unknownSetting(*prefix));
    }
    // The stores are read once for the whole list, so rows of the same store agree with each other
    // and the files aren't loaded again for each entry.
    const Snapshot snapshot = takeSnapshot(context);
    const bool running = hooks.appRunning && hooks.appRunning();
    std::optional<std::string> note;

    struct Row {
        const Setting* setting;
        std::string shown;
        bool isDefault;
    };
    std::vector<Row> rows;
    std::size_t keyWidth = 0;
    std::size_t valueWidth = 0;
    constexpr std::size_t maxValueWidth = 28;
    for (const auto& s : kept) {
        std::string raw;
        if (const auto* app = s.storage.app()) {
            if (!running) {
                raw = "?";
                note = SettingsChannelError::appNotRunning(context.paths).description();
            } else {
                try {
                    raw = hooks.ask(app->get);
                } catch (const std::exception& error) {
                    raw = "?";
                    // Only the first failure is kept, since one note stands for all the question
                    // marks.
                    if (!note) {
                        note = errorMessage(error);
                    }
                }
            }
        } else if (s.storage.fieldKind() == FieldKind::customScheme && !snapshot.scheme) {
            // An unreadable custom scheme must not end the whole list, and valueOf would rethrow
            // its error here.
            raw = "?";
        } else {
            raw = valueOf(s, snapshot, context);
        }
        // Compared before shortening, because the default is stored in its raw form.
        const bool isDefault = s.info.defaultValue && *s.info.defaultValue == raw;
        std::string text = shown(raw);
        keyWidth = std::max(keyWidth, platform::graphemeCount(s.info.key));
        // One long value can't widen the column beyond 28. A text of 40 graphemes counts as 28 and
        // is cut when its row is printed, to an ellipsis and its last 27.
        valueWidth = std::max(valueWidth, std::min(maxValueWidth, platform::graphemeCount(text)));
        rows.push_back({&s, std::move(text), isDefault});
    }

    auto padded = [](const std::string& text, std::size_t width) {
        const std::size_t length = platform::graphemeCount(text);
        return length >= width ? text : text + std::string(width - length, ' ');
    };
    bool first = true;
    // The groups give the order of the output, and a group without rows prints no header. Within a
    // group the rows keep their registry order.
    for (const auto& [group, title] : SettingsCatalog::groups()) {
        bool header = false;
        for (const auto& row : rows) {
            if (row.setting->info.group() != group) {
                continue;
            }
            if (!header) {
                if (!first) {
                    hooks.out("");
                }
                hooks.out(group + " \u2014 " + title);
                header = true;
                first = false;
            }
            std::string value = platform::graphemeCount(row.shown) > valueWidth ? shown(row.shown, valueWidth)
                                                                                : row.shown;
            // The 9 is the length of "(default)", so the summaries line up whether or not the mark
            // is there.
            hooks.out("  " + padded(row.setting->info.key, keyWidth) + "  " + padded(value, valueWidth) + "  " +
                      padded(row.isDefault ? "(default)" : "", 9) + "  " + row.setting->info.summary);
        }
    }
    if (note) {
        hooks.out("\n? " + *note);
    }
}

namespace {

// Whether the value is kept in the app's defaults, where an unreadable file reads as empty.
bool keptInAppDefaults(const Setting& setting) {
    // Named by key, because the storage kind of these entries doesn't tell where their value is
    // kept.
    static constexpr std::array<std::string_view, 8> keys = {
        "app.appearance",        "app.colors",           "app.accent",          "app.glow-lead",
        "app.glow-trail",        "terminals.integration", "terminals.short-name", "terminals.zed-input"};
    return setting.storage.fieldKind() == FieldKind::popup ||
           std::find(keys.begin(), keys.end(), setting.info.key) != keys.end();
}

} // namespace

void SettingsSession::get(std::string_view key) {
    const Setting s = setting(key);
    // The value shown is the default, not what the user set: say why, as a change would.
    if (keptInAppDefaults(s)) {
        // The problem goes to the error stream and the value is still printed, so a script that
        // reads the output gets just the value.
        if (const auto problem = context.defaults.problem()) {
            hooks.err(std::string(key) + ": " + *problem);
        }
    }
    if (const auto* app = s.storage.app()) {
        // An exception from ask leaves get, unlike in list, because here the app's answer is all
        // there is to show.
        hooks.out(hooks.ask(app->get));
        return;
    }
    hooks.out(valueOf(s, takeSnapshot(context), context));
}

std::vector<StoreLock> SettingsSession::lockLookStores() const {
    // Always in this order, so two runs that both take several never wait for each other.
    const platform::UserPaths& paths = context.paths;
    // set and reset keep the returned vector in a local for their whole body; dropping it early
    // would give up the locks before the save. If a later lock can't be had, the exception drops
    // the ones already taken.
    std::vector<StoreLock> locks;
    for (std::string_view store : {"theme", "colors", "tab-title"}) {
        locks.push_back(lockStore(paths, store));
    }
    return locks;
}

// Creates the text part a key speaks of when it doesn't exist yet, and returns its owner and id.
// An empty result means the key doesn't name a setting of a text part, and then nothing was
// written.
std::optional<std::pair<TextPartOwner, std::string>> SettingsSession::addTextPart(const std::string& key) {
    // The last dot splits the part from its setting: "prompt.ID.place" gives "prompt.ID" and the
    // ending ".place".
    const auto dot = key.rfind('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    auto part = SettingsCatalog::textPart(std::string_view(key).substr(0, dot));
    if (!part) {
        return std::nullopt;
    }
    // The ending keeps its dot, so it has to match a whole last segment. Checking it before the
    // save keeps a mistyped setting name from leaving a new part behind.
    const std::string ending = key.substr(dot);
    const auto pattern = SettingsCatalog::textPartPattern(part->first, sources_);
    if (std::none_of(pattern.begin(), pattern.end(),
                     [&](const SettingInfo& info) { return info.key.ends_with(ending); })) {
        return std::nullopt;
    }
    if (part->first == TextPartOwner::tabTitle) {
        auto design = shell::TabTitleStore(context.paths).load();
        design.parts.emplace_back(part->second, TabTitleDesign::Kind::text, true, "", "text");
        saveTabTitle(design);
    } else {
        auto design = loadDesign(context);
        PromptDesign::Block block(PromptDesign::Block::Kind::text, part->second);
        block.text = "text";
        design.blocks.push_back(std::move(block));
        wrapped("could not save the prompt: ",
                [&] { prompt::ThemeStore(context.paths).saveDesign(design, false); });
    }
    // Without this the caller's lookup of the new key would fail, since the registry still lists
    // the old parts.
    rebuildRegistry();
    return part;
}

// Sets one key, first making the text part it belongs to if needed. The part is saved before the
// value is applied, so a refused value has to take the new part out again.
void SettingsSession::set(std::string_view key, std::string_view value) {
    // Held until the method returns, so another run that takes the same locks can't change these
    // stores between the lookup, the edit and the save.
    const auto locks = lockLookStores();
    const std::string wanted = lowerCased(key);
    const auto& all = registry();
    std::optional<std::pair<TextPartOwner, std::string>> made;
    if (std::none_of(all.begin(), all.end(), [&](const Setting& s) { return s.info.key == wanted; })) {
        made = addTextPart(wanted);
    }
    try {
        const Setting s = setting(wanted);
        if (s.info.readOnly) {
            throw SettingsError(readOnlyMessage(s.info));
        }
        apply({{s, std::string(value)}});
    } catch (...) {
        // Only a part made by this call is removed; one that existed before stays, whatever went
        // wrong with its value.
        if (made) {
            try {
                removeTextPart(made->second, made->first, true);
            } catch (const std::exception&) {
                // The refused change is what the user needs to hear of.
            }
        }
        throw;
    }
    if (made) {
        hooks.out("added the text part " + made->second +
                  (made->first == TextPartOwner::prompt
                       ? " at the end of the prompt's first line (prompt." + made->second + ".place moves it)"
                       : std::string(" at the end of the tab title (terminals.tab-title.order moves it)")));
    }
}

// Tries three readings of the name in turn: a whole text part, which is removed; one exact
// setting; and a prefix, whose settings are reset as one batch.
void SettingsSession::reset(std::string_view keyOrPrefix) {
    const auto locks = lockLookStores();
    const std::string wanted = lowerCased(keyOrPrefix);
    if (auto part = SettingsCatalog::textPart(wanted)) {
        const auto& all = registry();
        // A name shaped like a text part counts as one only when the registry has settings under
        // it; otherwise it goes on as a key or prefix.
        if (std::any_of(all.begin(), all.end(), [&](const Setting& s) { return s.info.key.starts_with(wanted + "."); })) {
            removeTextPart(part->second, part->first, false);
            return;
        }
    }
    const auto& all = registry();
    auto exact = std::find_if(all.begin(), all.end(), [&](const Setting& s) { return s.info.key == wanted; });
    if (exact != all.end()) {
        const Setting s = *exact;
        if (s.info.readOnly) {
            throw SettingsError(readOnlyMessage(s.info));
        }
        if (!resettable(s)) {
            std::string message = wanted + " has no default: set a value";
            if (wanted.starts_with("colors.custom")) {
                message += ", or start the scheme made in Settings again from another with `quillfen settings set "
                           "colors.custom <scheme>`";
            }
            throw SettingsError(message);
        }
        // apply returns the number of lines it printed. Resetting a field or an action that is
        // already at its default prints none, so 0 means the user has seen nothing yet.
        if (apply({{s, std::nullopt}}) == 0) {
            hooks.out(wanted + ": already " + shown(s.info.defaultValue.value_or("")));
        }
        return;
    }
    const auto under = settings(wanted);
    if (under.empty()) {
        throw SettingsError(unknownSetting(wanted));
    }
    std::vector<SettingChange> batch;
    std::vector<std::string> kept;
    for (const auto& s : under) {
        if (s.info.readOnly) {
            continue;
        }
        if (s.storage.app()) {
            // App settings would need the running app, so a reset by prefix leaves them alone and
            // names them afterwards.
            kept.push_back(s.info.key);
        } else if (resettable(s)) {
            batch.push_back({s, std::nullopt});
        }
    }
    if (apply(batch) == 0) {
        hooks.out(wanted + ": already at the defaults");
    }
    for (const auto& key : kept) {
        hooks.out(key + " stays as it is: reset it by name");
    }
}

namespace {

// Applies every change of one storage kind to the value; lines for each, the keys that
// really changed returned.
template <class Value>
std::vector<std::string> edit(const SettingsSession& session, const std::vector<SettingChange>& batch, FieldKind kind,
                              Value& value, std::vector<std::string>& lines) {
    // All changes work on the same value in batch order, so a later one sees what an earlier one
    // did.
    std::vector<std::string> changed;
    for (const auto& change : batch) {
        if (change.setting.storage.fieldKind() != kind) {
            continue;
        }
        const auto* field = change.setting.storage.field<Value>();
        if (!field) {
            continue;
        }
        const std::string& key = change.setting.info.key;
        // The text from get is what decides whether a key changed, so typing the present value in
        // another spelling counts as no change when get returns the same text.
        const std::string before = field->get(value);
        if (change.text) {
            try {
                field->set(value, *change.text, session.context);
            } catch (const std::exception& error) {
                // The exception leaves the whole edit, so one refused change also drops the
                // batch's earlier edits to a value that is still to be saved.
                throw refused(key, *change.text, error);
            }
        } else if (field->reset) {
            field->reset(value);
        }
        const std::string after = field->get(value);
        if (after == before) {
            // Only a set answers that nothing changed. A reset stays silent, which keeps the line
            // count at 0 for the messages in reset.
            if (change.text) {
                lines.push_back(key + ": already " + session.shown(after));
            }
            continue;
        }
        lines.push_back(key + ": " + session.shown(before) + " \u2192 " + session.shown(after));
        changed.push_back(key);
    }
    return changed;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Prints a batch's lines and counts them.
struct Printer {
    const SettingsHooks& hooks;
    // Grows over the whole batch; apply returns it.
    int count = 0;

    void operator()(const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            hooks.out(line);
            ++count;
        }
    }
};

// An action changes what it stands for itself and says what else it touched.
void applyAction(SettingsSession& session, const SettingChange& change, const Action& action, Printer& print) {
    const auto& info = change.setting.info;
    const std::string before = action.get(session.context);
    const std::optional<std::string>& text = change.text;
    // A reset without a default, or of a value already at its default, must not run the setter,
    // which could touch other things too.
    if (!text && (!info.defaultValue || before == *info.defaultValue)) {
        return;
    }
    const std::string typed = text.value_or(*info.defaultValue);
    ActionResult result;
    try {
        result = action.set(session.context, typed);
    } catch (const std::exception& error) {
        throw refused(info.key, typed, error);
    }
    // Read again instead of trusting the typed text, because the setter may store the value in
    // another form.
    const std::string after = action.get(session.context);
    std::vector<std::string> lines;
    const bool changed = after != before;
    if (changed) {
        lines.push_back(info.key + ": " + session.shown(before) + " \u2192 " + session.shown(after));
    } else if (text) {
        lines.push_back(info.key + ": already " + session.shown(after));
    }
    append(lines, result.lines);
    print(lines);
    if (changed) {
        session.changedKeys.push_back(info.key);
    }
    // Keys the action touched besides its own are announced even when its own value stayed the
    // same.
    append(session.changedKeys, result.alsoChanged);
    const std::string group = info.group();
    // appChanged makes flush end with a line about the app, so it is set only for the two groups
    // named here.
    if ((changed || !result.alsoChanged.empty()) && (group == "app" || group == "terminals")) {
        session.appChanged = true;
    }
    // These flags only ever gather: an action that needs no shells must not clear what an earlier
    // change of the batch asked for.
    session.tellShells = session.tellShells || result.shells;
    session.nativeChanged.insert(result.native.begin(), result.native.end());
}

// An app setting is the running app's to change; its answer is the line.
void applyAppSetting(SettingsSession& session, const SettingChange& change, const AppStorage& app, Printer& print) {
    const auto& info = change.setting.info;
    if (!app.set) {
        throw SettingsError(readOnlyMessage(info));
    }
    // A reset sends the default as if it had been typed; the app gets no separate reset request.
    const std::string typed = change.text.value_or(info.defaultValue.value_or(""));
    AppRequest request;
    try {
        request = app.set(typed);
    } catch (const std::exception& error) {
        throw refused(info.key, typed, error);
    }
    std::string answer;
    try {
        answer = session.hooks.ask(request);
    } catch (const std::exception& error) {
        throw SettingsError(info.key + ": " + errorMessage(error));
    }
    // No key goes into changedKeys, since the app made this change itself and needs no word of it.
    print({info.key + ": " + answer});
}

// What the changes of one store kind did to its value.
struct StoreEdit {
    std::vector<std::string> lines;
    std::vector<std::string> keys;
};

// The handlers of the stores that keep settings inside a value, one per FieldKind: each
// loads the value, saves it, and does what a saved change asks beyond the file (its
// keys are already among the changed ones then).
template <FieldKind Kind, class StoredValue>
struct StoreHandler {
    static constexpr FieldKind kind = Kind;
    using Value = StoredValue;

    explicit StoreHandler(SettingsSession& session) : session(session) {}

    SettingsSession& session;
};

struct PopupHandler : StoreHandler<FieldKind::popup, PopupStyle> {
    using StoreHandler::StoreHandler;

    // Both copies are filled by the popup version of change, which takes the place of a load and a
    // save in this handler.
    PopupStyle before;
    PopupStyle after;

    void afterSave(StoreEdit&) const {
        // Runs after the save and only when the set of images differs, so the icons kept are those
        // the stored style names.
        if (after.imageNames() != before.imageNames() && session.hooks.removeUnusedIcons) {
            session.hooks.removeUnusedIcons(after.imageNames());
        }
        session.appChanged = true;
    }
};

struct DesignHandler : StoreHandler<FieldKind::design, PromptDesign> {
    using StoreHandler::StoreHandler;

    // The base class is initialised before this member, so session can already be used here.
    prompt::ThemeStore store{session.context.paths};

    PromptDesign load() const { return store.loadDesign().value_or(PromptDesign::defaultDesign()); }
    void save(const PromptDesign& design) const {
        wrapped("could not save the prompt: ", [&] { store.saveDesign(design, false); });
    }
    void afterSave(StoreEdit& edited) const {
        // Shells are told only when they draw this prompt; otherwise a line says how to put it to
        // use.
        if (store.customInUse()) {
            session.tellShells = true;
        } else {
            edited.lines.emplace_back(promptNotInUse);
        }
    }
};

struct TabTitleHandler : StoreHandler<FieldKind::tabTitle, TabTitleDesign> {
    using StoreHandler::StoreHandler;

    shell::TabTitleStore store{session.context.paths};

    TabTitleDesign load() const { return store.load(); }
    // Whether the shells must be told is settled in saveTabTitle, so afterSave only has to mark
    // the app.
    void save(const TabTitleDesign& design) const { session.saveTabTitle(design); }
    void afterSave(StoreEdit&) const { session.appChanged = true; }
};

struct CustomSchemeHandler : StoreHandler<FieldKind::customScheme, ColorScheme> {
    using StoreHandler::StoreHandler;

    colors::ColorStore store{session.context.paths};
    // The scheme the custom one starts from when none is saved yet.
    std::optional<std::string> copiedFrom;

    ColorScheme load() {
        auto edited = wrapped("colors.custom: ", [&] { return ColorSettings::customSchemeToEdit(session.context); });
        // Kept from the load because afterSave needs it: once the copy is saved, the store no
        // longer tells what it came from.
        copiedFrom = std::move(edited.copiedFrom);
        return std::move(edited.scheme);
    }
    void save(const ColorScheme& scheme) const {
        wrapped("could not save the colors: ", [&] { return store.saveCustom(scheme); });
    }
    // Colours in use are applied again, so the shells and terminals show the edit.
    void afterSave(StoreEdit& edited) const {
        // Goes in front of the change lines, which describe edits to that copy. It is left out
        // when colors.custom itself was changed, as that change already names the starting point.
        if (copiedFrom && std::find(edited.keys.begin(), edited.keys.end(), "colors.custom") == edited.keys.end()) {
            edited.lines.insert(edited.lines.begin(), "the custom scheme starts as a copy of " + *copiedFrom);
        }
        const auto selection = store.readSelection();
        const std::string custom(colors::ColorStore::customSchemeID);
        // The custom scheme may be in use as the main scheme or as the light one; either is enough
        // to apply the colors again.
        if (selection && (selection->scheme == custom || selection->light == custom)) {
            auto result = wrapped("could not apply the colors: ",
                                  [&] { return colors::applyColors(*selection, selection, session.context); });
            append(edited.lines, result.lines);
            session.tellShells = true;
            session.nativeChanged.insert(result.native.begin(), result.native.end());
        } else {
            edited.lines.emplace_back(customNotInUse);
        }
    }
};

// Loads the value, edits it and saves it when the edit changed it; true when it did.
template <class Handler, class Edit>
bool change(Handler& handler, const Edit& editValue) {
    // A failing load or edit throws before the save, so the stored value stays as it was.
    auto value = handler.load();
    const auto before = value;
    editValue(value);
    // Compares the values and not the changed keys, so an edit that ends where it began writes
    // nothing and starts no follow-up.
    if (value != before) {
        handler.save(value);
        return true;
    }
    return false;
}

// The popup settings are read, edited and written in one step under the store's lock, so
// a change another run makes at the same time is kept.
template <class Edit>
bool change(PopupHandler& handler, const Edit& editValue) {
    // This overload is more specialised than the general one, so the call in applyStore picks it
    // for the popup without a test of the kind.
    try {
        ui::PopupSettings::update(handler.session.context.defaults, [&](PopupStyle& stored) {
            handler.before = stored;
            editValue(stored);
            handler.after = stored;
        });
    } catch (const SettingsError&) {
        // A refused value already carries its full message and passes as it is; this handler must
        // stay before the general one, which would add the save prefix.
        throw;
    } catch (const std::exception& error) {
        throw SettingsError("could not save the popup settings: " + errorMessage(error));
    }
    // Both copies come from the last run of the edit, since each run overwrites them.
    return handler.after != handler.before;
}

// The batch's changes to one store kind, when it holds any: loaded, edited, saved and
// followed up by the kind's handler, then printed.
template <class Handler>
void applyStore(SettingsSession& session, const std::vector<SettingChange>& batch, Printer& print) {
    // Leaves a store unread when the batch has nothing for it, so a broken custom scheme can't
    // stop a change to the prompt.
    if (!holds(batch, Handler::kind)) {
        return;
    }
    Handler handler(session);
    StoreEdit edited;
    const bool saved = change(handler, [&](typename Handler::Value& value) {
        // The popup's edit runs again when its store is changed under it.
        edited.lines.clear();
        edited.keys = edit(session, batch, Handler::kind, value, edited.lines);
    });
    if (saved) {
        // Recorded before afterSave, which can throw while applying colors. The value is saved by
        // then, and apply's flush must still announce its keys.
        append(session.changedKeys, edited.keys);
        handler.afterSave(edited);
    }
    // Printed last, because afterSave may add lines of its own, before or after those of the edit.
    print(edited.lines);
}

using StoreStep = void (*)(SettingsSession&, const std::vector<SettingChange>&, Printer&);
// In the order of FieldKind.
constexpr StoreStep storeSteps[] = {&applyStore<PopupHandler>, &applyStore<DesignHandler>,
                                    &applyStore<TabTitleHandler>, &applyStore<CustomSchemeHandler>};

} // namespace

// Returns the number of lines printed, which reset uses to tell whether anything was said. The
// batch is not undone as a whole: what was done before a failing change stays done.
int SettingsSession::apply(const std::vector<SettingChange>& batch) {
    Printer print{hooks};
    try {
        // Actions and app settings, in batch order; then each store once.
        for (const auto& change : batch) {
            if (const auto* action = change.setting.storage.action()) {
                applyAction(*this, change, *action, print);
            } else if (const auto* app = change.setting.storage.app()) {
                applyAppSetting(*this, change, *app, print);
            }
        }
        for (StoreStep step : storeSteps) {
            step(*this, batch, print);
        }
    } catch (...) {
        // Changes made before the failure are already stored, so the app, terminals and shells
        // hear of them before the error goes on.
        flush();
        throw;
    }
    flush();
    return print.count;
}

// save reports whether the compiled title changed, and only then do the shells need telling. The
// flag waits in the session, so each caller has to reach flush afterwards.
void SettingsSession::saveTabTitle(const TabTitleDesign& design) {
    const bool compiledChanged =
        wrapped("could not save the tab title: ", [&] { return shell::TabTitleStore(context.paths).save(design); });
    if (compiledChanged) {
        tellShells = true;
    }
}

// Removes one text part and the settings that belong to it. quietly is for taking back a part that
// set has just made: it prints nothing about the removal and records no key.
void SettingsSession::removeTextPart(const std::string& id, TextPartOwner owner, bool quietly) {
    if (owner == TextPartOwner::tabTitle) {
        auto design = shell::TabTitleStore(context.paths).load();
        // The id must belong to a text part; one of another kind is refused as unknown rather than
        // removed.
        if (std::none_of(design.parts.begin(), design.parts.end(), [&](const TabTitleDesign::Part& part) {
                return part.id == id && part.kind == TabTitleDesign::Kind::text;
            })) {
            throw SettingsError(unknownSetting("terminals.tab-title." + id));
        }
        design.removeTextPart(id);
        saveTabTitle(design);
        // Done after the save, because the rebuild reads the parts back from the store.
        rebuildRegistry();
        if (!quietly) {
            hooks.out("removed the text part " + id);
            changedKeys.push_back("terminals.tab-title." + id);
            appChanged = true;
        }
        // Needed on the quiet path too, since saveTabTitle may have asked for the shells to be
        // told.
        flush();
        return;
    }
    const prompt::ThemeStore store(context.paths);
    auto design = loadDesign(context);
    if (std::none_of(design.blocks.begin(), design.blocks.end(), [&](const PromptDesign::Block& block) {
            return block.id == id && block.kind == PromptDesign::Block::Kind::text;
        })) {
        throw SettingsError(unknownSetting("prompt." + id));
    }
    design.removeTextBlock(id);
    wrapped("could not save the prompt: ", [&] { store.saveDesign(design, false); });
    rebuildRegistry();
    if (quietly) {
        return;
    }
    hooks.out("removed the text part " + id);
    changedKeys.push_back("prompt." + id);
    // The same rule as after an edit of the design: shells are told only when this prompt is the
    // one in use.
    if (store.customInUse()) {
        tellShells = true;
    } else {
        hooks.out(std::string(promptNotInUse));
    }
    flush();
}

// Hands everything gathered so far to the hooks in one announcement. With nothing gathered it
// prints nothing, so a second call does no harm.
void SettingsSession::flush() {
    const SettingsHooks copy = hooks;
    // The exchanges empty the session before the hooks run, so a hook that throws can't cause the
    // same keys to be announced again by the next flush.
    const auto keys = std::exchange(changedKeys, {});
    const auto native = std::exchange(nativeChanged, {});
    const bool shells = std::exchange(tellShells, false);
    const bool app = std::exchange(appChanged, false);
    copy.announce(keys, native, shells, shell::ShellInstaller::zsh(context.paths));
    if (app) {
        // Without an appRunning hook the app counts as not running.
        copy.out(copy.appRunning && copy.appRunning() ? "Quillfen shows the change now"
                                                      : "Quillfen is not running: it uses this when it opens");
    }
}

} // namespace quillfen::look
