#pragma once
#include <any>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "QuillfenSettings/AppRequest.hpp"
#include "QuillfenSettings/SettingsContext.hpp"
#include "QuillfenSettings/SettingsErrors.hpp"
#include "QuillfenSettings/Values.hpp"

namespace quillfen::settings {

struct SettingInfo {
    std::string key;
    std::string summary;
    std::optional<std::string> details;
    std::string valueSyntax;
    std::vector<SettingValueInfo> values;
    std::optional<std::string> defaultValue;
    bool readOnly = false;

    // The key up to its first "."; the whole key when it has none.
    std::string group() const;
    bool operator==(const SettingInfo&) const = default;
};

// One setting kept in a stored value (the popup style, the prompt design, ...).
template <class Value>
struct Field {
    std::function<std::string(const Value&)> get;
    // Parses the text into the value; throws ValueError or SettingsError.
    std::function<void(Value&, std::string_view, const SettingsContext&)> set;
    // Empty when the entry has no reset of its own.
    std::function<void(Value&)> reset;
};

// A field kept in one member of the stored value: parsed before it is written, reset to
// the member's value in the standard value.
template <class Value, class T>
Field<Value> memberField(T Value::*member, std::function<std::string(const T&)> text,
                         std::function<T(std::string_view)> parse, const Value& standard) {
    return {.get = [member, text](const Value& value) { return text(value.*member); },
            .set = [member, parse](Value& value, std::string_view typed,
                                   const SettingsContext&) { value.*member = parse(typed); },
            .reset = [member, initial = standard.*member](Value& value) { value.*member = initial; }};
}

// The native terminals whose own configuration can carry colours, in this order. It
// stays with the catalogue: an entry's result names the terminals to reload.
enum class NativeTerminal { ghostty, kitty, wezterm, alacritty };

struct ActionResult {
    std::vector<std::string> lines;
    bool shells = false;
    std::set<NativeTerminal> native;
    std::vector<std::string> alsoChanged;
};

struct Action {
    std::function<std::string(const SettingsContext&)> get;
    // Throws ValueError or SettingsError.
    std::function<ActionResult(const SettingsContext&, std::string_view)> set;
};

// The kinds of stored value a Field entry changes.
enum class FieldKind { popup, design, tabTitle, customScheme };

// A Field over a store value this module does not know; the owner of the value
// type takes it back out with `as<Value>()`.
struct FieldStorage {
    FieldKind kind;
    std::any field;

    template <class Value>
    const Field<Value>* as() const {
        return std::any_cast<Field<Value>>(&field);
    }
};

// Only in the running app, which is asked over the settings channel.
struct AppStorage {
    AppRequest get;
    // Turns the typed text into a request (may throw ValueError); empty: cannot be set.
    std::function<AppRequest(std::string_view)> set;
};

// Where a setting's value lives. The field cases come first, in the order of FieldKind.
struct SettingStorage {
    std::variant<FieldStorage, Action, AppStorage> value;

    template <class Value>
    static SettingStorage field(FieldKind kind, Field<Value> field) {
        return SettingStorage{FieldStorage{kind, std::move(field)}};
    }
    static SettingStorage action(Action action) { return SettingStorage{std::move(action)}; }
    static SettingStorage app(AppStorage app) { return SettingStorage{std::move(app)}; }

    // The field kind for the four field cases, else none.
    std::optional<FieldKind> fieldKind() const;
    template <class Value>
    const Field<Value>* field() const {
        auto* storage = std::get_if<FieldStorage>(&value);
        return storage ? storage->as<Value>() : nullptr;
    }
    const Action* action() const { return std::get_if<Action>(&value); }
    const AppStorage* app() const { return std::get_if<AppStorage>(&value); }
};

struct Setting {
    SettingInfo info;
    SettingStorage storage;
};

// An entry over a field of a stored value, with the default given (none: no default).
template <class Value>
Setting fieldEntry(FieldKind kind, std::string key, std::string summary, std::optional<std::string> details,
                   std::string syntax, std::vector<SettingValueInfo> values, std::optional<std::string> defaultValue,
                   Field<Value> field) {
    SettingInfo info{.key = std::move(key),
                     .summary = std::move(summary),
                     .details = std::move(details),
                     .valueSyntax = std::move(syntax),
                     .values = std::move(values),
                     .defaultValue = std::move(defaultValue),
                     .readOnly = false};
    return Setting{std::move(info), SettingStorage::field(kind, std::move(field))};
}

// An entry over a field of a stored value; its default is the field read from the
// standard value.
template <class Value>
Setting fieldEntry(FieldKind kind, const Value& standard, std::string key, std::string summary,
                   std::optional<std::string> details, std::string syntax, std::vector<SettingValueInfo> values,
                   Field<Value> field) {
    std::optional<std::string> standardText = field.get(standard);
    return fieldEntry(kind, std::move(key), std::move(summary), std::move(details), std::move(syntax),
                      std::move(values), std::move(standardText), std::move(field));
}

// An entry whose value its action reads and changes.
inline Setting actionEntry(SettingInfo info, Action action) {
    return Setting{std::move(info), SettingStorage::action(std::move(action))};
}

// The group builders. Each subsystem fills in its own when it lands (usually once, at
// start-up); a missing builder contributes nothing. The catalogue's order is fixed by
// SettingsCatalog::all, not by the order of registration.
struct CatalogSources {
    std::function<std::vector<Setting>()> popup;
    std::function<std::vector<Setting>()> app;
    std::function<std::vector<Setting>()> terminals;
    // The tab-title entries with those of each text part id given.
    std::function<std::vector<Setting>(const std::vector<std::string>& textIDs)> tabTitle;
    std::function<std::vector<Setting>()> promptTheme;
    std::function<std::vector<Setting>()> promptDesign;
    // The entries of one prompt part: its id and the case name of its kind.
    std::function<std::vector<Setting>(const std::string& id, std::string_view kind)> promptPart;
    // The entries of one tab-title part: its id and the case name of its kind.
    std::function<std::vector<Setting>(const std::string& id, std::string_view kind)> tabTitlePart;
    std::function<std::vector<Setting>()> colors;
    std::function<std::vector<Setting>()> customColors;
};

enum class TextPartOwner { prompt, tabTitle };

class SettingsCatalog {
public:
    // The process's builders.
    static CatalogSources& sources();

    // The prompt part kinds that have their own entries, in catalogue order (text,
    // the free-text kind, comes per id instead).
    static const std::vector<std::string>& promptPartKinds();

    // Every entry in catalogue order; each call builds new entries.
    static std::vector<Setting> all(const std::vector<std::string>& promptTexts,
                                    const std::vector<std::string>& titleTexts);
    static std::vector<Setting> all(const std::vector<std::string>& promptTexts,
                                    const std::vector<std::string>& titleTexts, const CatalogSources& sources);
    static std::vector<Setting> promptSettings(const std::vector<std::string>& texts, const CatalogSources& sources);
    static std::vector<SettingInfo> infos();
    static std::vector<SettingInfo> infos(const CatalogSources& sources);
    static const std::vector<std::pair<std::string, std::string>>& groups();
    // The entries every text part has, built for the placeholder id "text-<n>".
    static std::vector<SettingInfo> textPartPattern(TextPartOwner owner, const CatalogSources& sources);
    static std::vector<SettingInfo> textPartPatterns(const CatalogSources& sources);
    static std::vector<SettingInfo> textPartPatterns() { return textPartPatterns(sources()); }
    // prompt.text-N or terminals.tab-title.text-N exactly → owner and "text-N".
    static std::optional<std::pair<TextPartOwner, std::string>> textPart(std::string_view key);

    // One value of prompt.theme: the id, and the description, else the name, else
    // the id when the theme's file does not read.
    static SettingValueInfo themeValue(const std::string& id, const std::optional<std::string>& name,
                                       const std::optional<std::string>& description);
    // One value of colors.scheme: the id, and "<name> (light|dark)", else the id.
    static SettingValueInfo schemeValue(const std::string& id, const std::optional<std::string>& name,
                                        std::optional<bool> isDark);

    static constexpr std::string_view noThemeMessage = "no prompt theme in use: set prompt.theme first";
    static constexpr std::string_view noColorsMessage = "no colors in use: set colors.scheme first";
};

// Reading over a stored selection: its text, or the fallback when none is stored.
template <class Selection>
std::string selectionValue(const std::function<std::optional<Selection>()>& read,
                           const std::function<std::string(const Selection&)>& text, const std::string& fallback) {
    auto selection = read();
    return selection ? text(*selection) : fallback;
}

// Changing over a stored selection; fails with the message when none is stored.
template <class Selection, class Result>
Result changeSelection(const std::function<std::optional<Selection>()>& read,
                       const std::function<Result(const Selection&)>& apply, std::string_view message) {
    auto selection = read();
    if (!selection) {
        throw SettingsError(std::string(message));
    }
    return apply(*selection);
}

} // namespace quillfen::settings
