/*
 * Carries out a colour choice and takes it back. The JSON conversions store the choice with its
 * terminals as words; applying it loads the schemes through the library, sets up or clears the
 * terminals one after another, and last hands the library the compiled zsh script together with
 * the choice. Turning off keeps the same order: terminals first, then the saved selection and the
 * script. An exception from a terminal ends the call, so the script and the selection are not
 * touched in that case.
 */
#include "QuillfenColors/ColorStore.hpp"

#include "QuillfenShellScripts/ShellInstaller.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::colors {

namespace {

// Finds nothing for an absent key, for null, and for JSON that is not an object, because find
// gives end() there. That is why from_json may call it ahead of its own is_object check. The
// pointer leads into json and must not outlive it.
const nlohmann::json* member(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

bool optionalBool(const nlohmann::json& json, const char* key) {
    const auto* value = member(json, key);
    return value ? value->get<bool>() : false;
}

} // namespace

const std::string& ColorSelection::schemeName(ColorScheme::Appearance appearance) const {
    return appearance == ColorScheme::Appearance::light && light ? *light : scheme;
}

bool ColorSelection::hasNative(NativeTerminal terminal) const {
    return std::find(native.begin(), native.end(), terminal) != native.end();
}

void from_json(const nlohmann::json& json, ColorSelection& selection) {
    const auto* scheme = member(json, "scheme");
    if (!json.is_object() || !scheme) {
        throw ColorError("not a color selection");
    }
    selection.scheme = scheme->get<std::string>();
    const auto* light = member(json, "light");
    selection.light = light ? std::optional<std::string>(light->get<std::string>()) : std::nullopt;
    // The words are appended below, so a selection that is read into twice has to start from an
    // empty list.
    selection.native.clear();
    if (const auto* native = member(json, "native")) {
        for (const auto& word : native->get<std::vector<std::string>>()) {
            auto terminal = nativeterminal::fromRawValue(word);
            if (!terminal) {
                throw ColorError("not a terminal: " + word);
            }
            selection.native.push_back(*terminal);
        }
    }
    selection.lists = optionalBool(json, "lists");
    selection.syntax = optionalBool(json, "syntax");
}

void to_json(nlohmann::json& json, const ColorSelection& selection) {
    nlohmann::json native = nlohmann::json::array();
    for (NativeTerminal terminal : selection.native) {
        native.push_back(std::string(nativeterminal::rawValue(terminal)));
    }
    json = {{"scheme", selection.scheme},
            {"native", std::move(native)},
            {"lists", selection.lists},
            {"syntax", selection.syntax}};
    // Without a light scheme the key is left out instead of being written as null; from_json reads
    // both as unset.
    if (selection.light) {
        json["light"] = *selection.light;
    }
}

ColorStore::Library::Kind ColorStore::kind(shell::ResourceBundle bundle) {
    return Library::Kind{
        .noun = "color scheme",
        .listCommand = "quillfen colors list",
        .userFolder = "colors",
        .selectionFile = "colors.json",
        .bundle = std::move(bundle),
        .bundleFolder = "Schemes",
        .decode = [](const std::string& bytes) { return ColorScheme::fromData(bytes); },
        .error = [](const std::string& message) { return std::make_exception_ptr(ColorError(message)); },
    };
}

ColorStore::ColorStore(const platform::UserPaths& paths, shell::ResourceBundle bundle,
                       std::shared_ptr<const platform::Clock> clock)
    : paths_(paths), library_(kind(std::move(bundle)), shell::ShellInstaller::zsh(paths).shellFolder().parent_path()),
      compiledFile_(shell::ShellInstaller::zsh(paths).colorsFile()), clock_(std::move(clock)) {}

ColorStore::Applied ColorStore::apply(const Selection& selection, ColorScheme::Appearance appearance) const {
    Selection stored = selection;
    // The canonical references are both loaded and saved, so the stored choice names exactly the
    // schemes that loaded here.
    stored.scheme = Library::canonicalReference(selection.scheme);
    if (selection.light) {
        stored.light = Library::canonicalReference(*selection.light);
    }
    // Both schemes load before the first write. A light scheme that fails to load therefore stops
    // everything, even while the desktop is dark and only the main one would be in use.
    const ColorScheme main = library_.load(stored.scheme);
    std::optional<ColorScheme> light;
    if (stored.light) {
        light = library_.load(*stored.light);
    }
    const ColorScheme& inUse = appearance == ColorScheme::Appearance::light && light ? *light : main;

    std::vector<std::string> lines;
    for (NativeTerminal terminal : nativeterminal::allCases()) {
        NativeColors native(terminal, paths_, clock_);
        if (selection.hasNative(terminal)) {
            lines.push_back(std::string(nativeterminal::rawValue(terminal)) + ": " +
                            native.write(main, light, appearance));
        } else if (native.isSetUp()) {
            // A terminal that never had the colours is left alone, whatever its file holds.
            native.remove();
        }
    }
    library_.saveSelection({{compiledFile_, inUse.zshScript(selection.lists, selection.syntax)}}, stored,
                           clock_->date());
    return Applied{inUse, std::move(lines)};
}

void ColorStore::turnOff() const {
    for (NativeTerminal terminal : nativeterminal::allCases()) {
        NativeColors(terminal, paths_, clock_).remove();
    }
    library_.removeSelection({compiledFile_}, clock_->date());
}

ColorScheme ColorStore::saveCustom(const ColorScheme& scheme) const {
    ColorScheme custom = scheme;
    custom.name = "Custom";
    // The background decides the appearance, whatever the caller had set in it.
    custom.appearance = custom.background.isDark() ? ColorScheme::Appearance::dark : ColorScheme::Appearance::light;
    const std::string document = custom.jsonData();
    // The result is dropped on purpose: a document that cannot be read back throws here, before it
    // is written as the user's scheme.
    ColorScheme::fromData(document);
    library_.writeUserItem(document, std::string(customSchemeID));
    return custom;
}

} // namespace quillfen::colors
