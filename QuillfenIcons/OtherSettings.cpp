/*
 * Reads and changes font settings in the configuration files of terminals and editors, and
 * remembers enough to undo each change. A SettingPlace says which store, file and key is meant;
 * value and apply switch on the store and go through the helper for JSONC and TOML, through text
 * edits for Hyper and Tabby, and through a marked block for the rest. applyAndRecord reads the old
 * value, applies the new one and records both in icons.json, with icon and font changes in
 * separate maps. revert later compares the current value with the recorded one, so that edits made
 * in between survive.
 */
#include "QuillfenIcons/OtherSettings.hpp"

#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TextConfig.hpp"
#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "QuillfenShellScripts/PrivateFile.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Desktop/Text.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::icons {

namespace fs = std::filesystem;
using nlohmann::json;
using Store = SettingPlace::Store;

namespace {

// Looks at the link itself, so a symbolic link whose target is gone still counts as present. An
// error while looking counts as absent instead of throwing.
bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The marker lines must be comments in the file's own language: WezTerm's configuration is Lua,
// where a comment starts with "--".
shell::MarkedBlock fontBlockMarkers(NativeTerminal terminal) {
    return shell::MarkedBlock(terminal == NativeTerminal::wezterm ? "--" : "#", "quillfen font");
}

// An absent "previous" means the setting was not there before, and revert then takes it out again;
// so the key is left out, not written as null.
json changeJSON(const OtherSettings::Change& change) {
    json out = {{"place", change.place}, {"wrote", settingValueJSON(change.wrote)}};
    if (change.previous) {
        out["previous"] = settingValueJSON(*change.previous);
    }
    if (change.addedFamily) {
        out["addedFamily"] = *change.addedFamily;
    }
    return out;
}

// The exceptions thrown while decoding all end in loadState, which answers with an empty state.
SettingValue requiredValue(const json& value) {
    auto decoded = settingValue(value);
    if (!decoded) {
        throw json::other_error::create(501, "not a setting value", &value);
    }
    return *decoded;
}

OtherSettings::Change decodeChange(const json& object) {
    OtherSettings::Change change{.place = object.at("place").get<SettingPlace>(),
                                 .wrote = requiredValue(object.at("wrote"))};
    // The key must be tested first, since operator[] on a const JSON object may not be used with a
    // missing key.
    if (object.contains("previous")) {
        change.previous = requiredValue(object["previous"]);
    }
    if (object.contains("addedFamily")) {
        change.addedFamily = object["addedFamily"].get<std::string>();
    }
    return change;
}

// Needed before items(), which would also walk an array and hand out its indexes as if they were
// terminal ids. The argument is returned by reference, so it must outlive the result.
const json& requireObject(const json& value) {
    if (!value.is_object()) {
        throw json::other_error::create(501, "not an object", &value);
    }
    return value;
}

std::map<std::string, std::vector<OtherSettings::Change>> decodeChanges(const json& object) {
    requireObject(object);
    std::map<std::string, std::vector<OtherSettings::Change>> out;
    for (const auto& [id, list] : object.items()) {
        // The entry is made even if every record in the list is dropped, so readers of the map
        // must treat an empty list as no changes, as changedTerminals and revert do.
        auto& changes = out[id];
        if (!list.is_array()) {
            throw json::other_error::create(501, "not an array", &list);
        }
        for (const auto& change : list) {
            // A record of a store no terminal here keeps (the profiles of the macOS-only
            // terminals an older Quillfen listed) is dropped: there is nothing to put back.
            if (change.is_object() && change.contains("place") && change["place"].is_object() &&
                change["place"].contains("store") && change["place"]["store"].is_string() &&
                !SettingPlace::storeFromRawValue(change["place"]["store"].get<std::string>())) {
                continue;
            }
            changes.push_back(decodeChange(change));
        }
    }
    return out;
}

OtherSettings::State decodeState(const json& file) {
    OtherSettings::State state;
    requireObject(file);
    if (file.contains("off")) {
        if (!file["off"].is_array()) {
            throw json::other_error::create(501, "not an array", &file);
        }
        for (const auto& id : file["off"]) {
            state.off.insert(id.get<std::string>());
        }
    }
    if (file.contains("changes")) {
        state.changes = decodeChanges(file["changes"]);
    }
    if (file.contains("font")) {
        state.font = file["font"].get<std::string>();
    }
    if (file.contains("fontChanges")) {
        state.fontChanges = decodeChanges(file["fontChanges"]);
    }
    if (file.contains("editors")) {
        // The older layout kept one editor font-list change per editor.
        for (const auto& [id, editor] : requireObject(file["editors"]).items()) {
            OtherSettings::Change change{
                .place = {.store = Store::jsonc,
                          .location = editor.at("file").get<std::string>(),
                          .key = "terminal.integrated.fontFamily"},
                .wrote = editor.at("wrote").get<std::string>(),
                .addedFamily = editor.at("family").get<std::string>()};
            if (editor.contains("previous")) {
                change.previous = editor["previous"].get<std::string>();
            }
            // A list already read from "changes" wins over the older layout. saveState doesn't
            // write "editors", so the converted record moves to "changes" with the next save.
            if (!state.changes.contains(id)) {
                state.changes[id] = {change};
            }
        }
    }
    return state;
}

json encodeChanges(const std::map<std::string, std::vector<OtherSettings::Change>>& map) {
    json out = json::object();
    for (const auto& [id, list] : map) {
        json array = json::array();
        for (const auto& change : list) {
            array.push_back(changeJSON(change));
        }
        out[id] = std::move(array);
    }
    return out;
}

} // namespace

void checkFamilyName(std::string_view family) {
    // The message shows the name with its control characters escaped, so that they don't reach the
    // user's terminal.
    if (platform::containsControl(family) || !platform::isValidUtf8(family)) {
        throw IconsError("a font family can't hold control characters: " + platform::escapeControl(family));
    }
}

// ---- where the terminals keep their settings ----

fs::path OtherSettings::alacrittyConfig() const {
    // A TOML file wins wherever it is, the XDG one first. Only when there is none does a YAML file
    // raise the error, and with no file at all the XDG path is returned for a file that doesn't
    // exist yet.
    const fs::path xdg = paths.xdgConfig() / "alacritty/alacritty.toml";
    const fs::path home = paths.home() / ".alacritty.toml";
    for (const auto& candidate : {xdg, home}) {
        if (itemExists(candidate)) {
            return candidate;
        }
    }
    for (const auto& yaml : {paths.xdgConfig() / "alacritty/alacritty.yml", paths.home() / ".alacritty.yml"}) {
        if (itemExists(yaml)) {
            throw IconsError(paths.abbreviated(yaml.string()) +
                             ": only alacritty.toml can be changed (`alacritty migrate` converts it)");
        }
    }
    return xdg;
}

std::optional<fs::path> OtherSettings::hyperConfig() const {
    for (const auto& candidate : {paths.applicationSupport("Hyper") / ".hyper.js", paths.home() / ".hyper.js"}) {
        if (itemExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> OtherSettings::tabbyConfig() const {
    const fs::path file = paths.applicationSupport("tabby") / "config.yaml";
    return itemExists(file) ? std::optional(file) : std::nullopt;
}

fs::path OtherSettings::editorSettings(const std::string& folder) const {
    return paths.applicationSupport(folder) / "User/settings.json";
}

// ---- text configurations ----

std::string OtherSettings::readConfigText(const fs::path& file) const {
    auto read = shell::UserFile(file).read();
    // A missing file is an error here too, unlike in applyFontBlock, which lets that one problem
    // pass because it can create the file.
    if (!read.ok()) {
        throw IconsError("could not read " + paths.abbreviated(file.string()));
    }
    return read.text;
}

void OtherSettings::writeConfigText(const std::string& text, const fs::path& file) const {
    const shell::UserFile user(file);
    if (user.exists()) {
        // Equal text returns before the backup, so applying the same setting again leaves neither
        // a new backup nor a rewritten file.
        if (user.text() == text) {
            return;
        }
        user.backUp(clock->date());
    }
    user.write(text);
}

// With a body the block is put in or replaced, creating the file if need be; without one the block
// is taken out and a missing file stays missing. Either way a running terminal is told to reload
// afterwards.
void OtherSettings::applyFontBlock(const std::optional<std::string>& body, NativeTerminal terminal,
                                   const fs::path& file) const {
    const auto block = fontBlockMarkers(terminal);
    const shell::UserFile user(file);
    const auto now = clock->date();
    if (body) {
        const auto read = user.read();
        // Checked before the update so that a file that exists but can't be read as text stops the
        // change, while a missing one goes on to be created.
        if (!read.ok() && read.problem != shell::TextRead::Problem::missing) {
            throw IconsError(paths.abbreviated(file.string()) + " is not readable as UTF-8 text");
        }
        user.update(now,
                    {.missing = shell::UserFile::UpdateRules::Missing::create,
                     .isEmpty = {},
                     .removalBackup = shell::UserFile::UpdateRules::RemovalBackup::skip},
                    [&](const std::string& old) -> std::optional<std::string> {
                        // The old block goes first, so the text searched below holds only the
                        // user's own lines. If there was no block to remove, the text is used as
                        // it is.
                        std::string text = block.remove(old).value_or(old);
                        if (terminal != NativeTerminal::wezterm) {
                            return block.upsert(*body, text);
                        }
                        // An empty file has no return statement to put the block before, so it
                        // starts from the template.
                        if (text.empty()) {
                            text = colors::NativeColors::weztermTemplate();
                        }
                        // In Lua nothing may follow a block's return, so the font lines must go in
                        // ahead of it. The position counts within the text without the old block
                        // and would be wrong for any other text.
                        auto ret = colors::NativeColors::returnStatement(text);
                        if (!ret) {
                            throw IconsError(paths.abbreviated(file.string()) +
                                             " doesn't end with `return <name>`; set <name>.font there by hand");
                        }
                        return block.upsert(*body, text, ret->position);
                    });
    } else {
        user.update(now,
                    {.missing = shell::UserFile::UpdateRules::Missing::leave,
                     .isEmpty =
                         [terminal](const std::string& text) {
                             // A WezTerm file holding just the template has nothing of the user's
                             // in it, so it counts as empty like a file without text.
                             return text.empty() || (terminal == NativeTerminal::wezterm &&
                                                     text == colors::NativeColors::weztermTemplate());
                         },
                     .removalBackup = shell::UserFile::UpdateRules::RemovalBackup::skip},
                    [&](const std::string& old) { return block.remove(old); });
    }
    // The isRunning function may be unset, and calling an empty std::function throws, so it is
    // tested before the call.
    auto known = IconTerminal::withID(colors::nativeterminal::rawValue(terminal));
    if (known && isRunning && isRunning(*known)) {
        colors::NativeColors(terminal, paths).reload();
    }
}

namespace {

std::optional<SettingValue> readFontBlock(const SettingPlace& place) {
    auto terminal = colors::nativeterminal::fromRawValue(place.key);
    if (!terminal) {
        return std::nullopt;
    }
    auto text = shell::UserFile(place.location).text();
    if (!text) {
        return std::nullopt;
    }
    auto found = fontBlockMarkers(*terminal).find(*text);
    if (!found) {
        return std::nullopt;
    }
    auto pieces = TabbyConfig::lines(std::string_view(*text).substr(found->begin, found->end - found->begin));
    // Empty pieces go first, so that one left by a final line break can't be taken for the end
    // marker. A body with blank lines would therefore read back without them and no longer equal
    // the recorded text in revert.
    std::erase(pieces, std::string());
    std::string body;
    // Skips the first and last pieces, which are the markers: four pieces give the two in the
    // middle, joined by one line break. Writing i + 1 < size rather than i < size - 1 avoids
    // unsigned wrap-around when there are no pieces.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        body += (body.empty() ? "" : "\n") + pieces[i];
    }
    return SettingValue(body);
}

} // namespace

// ---- reading and applying at a place ----

const FontHelper& OtherSettings::requireHelper() const {
    // The helper may be absent, in which case only work on JSONC and TOML files fails, and only
    // once it is asked for.
    if (!helper) {
        throw IconsError(missingHelper);
    }
    return *helper;
}

// None means that the setting is not there; a file that can't be read for Hyper or Tabby throws
// instead.
std::optional<SettingValue> OtherSettings::value(const SettingPlace& place) const {
    switch (place.store) {
    case Store::jsonc:
    case Store::toml: {
        const auto& runner = requireHelper();
        auto answer = place.store == Store::jsonc ? runner.jsoncGet(place.location, place.key)
                                                  : runner.tomlGet(place.location, place.key);
        return answer ? settingValue(*answer) : std::nullopt;
    }
    case Store::hyper: {
        const auto text = readConfigText(place.location);
        auto found = HyperConfig::match(place.key, text);
        if (!found) {
            return std::nullopt;
        }
        // Takes only the content between the match's bounds and undoes its escapes, so the value
        // compares equal to the text that was once written.
        return SettingValue(HyperConfig::unescape(
            std::string_view(text).substr(found->contentBegin, found->contentEnd - found->contentBegin)));
    }
    case Store::tabby: {
        auto found = TabbyConfig::value(place.key, readConfigText(place.location));
        return found ? std::optional<SettingValue>(*found) : std::nullopt;
    }
    case Store::markedBlock:
        return readFontBlock(place);
    }
    return std::nullopt;
}

// None as the value means to take the setting out, which is how revert restores a place that had
// no setting before.
void OtherSettings::apply(const std::optional<SettingValue>& value, const SettingPlace& place) const {
    const auto text = textOf(value);
    if (text && place.store != Store::markedBlock) {
        // A block's body is lines by design; its family was checked when the body was made.
        checkFamilyName(*text);
    }
    switch (place.store) {
    case Store::jsonc:
    case Store::toml: {
        const auto& runner = requireHelper();
        const bool jsonc = place.store == Store::jsonc;
        if (value) {
            jsonc ? runner.jsoncSet(place.location, place.key, settingValueJSON(*value))
                  : runner.tomlSet(place.location, place.key, settingValueJSON(*value));
        } else {
            jsonc ? runner.jsoncRemove(place.location, place.key) : runner.tomlRemove(place.location, place.key);
        }
        return;
    }
    case Store::hyper:
        // Every other store can drop a setting; here it has to be replaced, so a removal throws
        // before the file is touched.
        if (!text) {
            throw IconsError(paths.abbreviated(place.location) + ": " + place.key +
                             " can only be changed, not taken out");
        }
        writeConfigText(HyperConfig::setting(place.key, *text, readConfigText(place.location)), place.location);
        return;
    case Store::tabby:
        writeConfigText(TabbyConfig::setting(place.key, text, readConfigText(place.location)), place.location);
        return;
    case Store::markedBlock: {
        auto terminal = colors::nativeterminal::fromRawValue(place.key);
        if (!terminal) {
            throw IconsError("not a terminal with a config file: " + place.key);
        }
        applyFontBlock(text, *terminal, place.location);
        return;
    }
    }
}

// ---- the state file ----

fs::path OtherSettings::stateFile() const { return paths.xdgConfig() / "quillfen/icons.json"; }

OtherSettings OtherSettings::system(platform::UserPaths paths) {
    std::optional<FontHelper> helper;
    try {
        // A failure to find the helper is put off, not reported: the field stays empty and
        // requireHelper throws when a JSONC or TOML file is first needed. This must also run
        // before paths is moved from below.
        helper = FontHelper::fromEnvironment(paths);
    } catch (const std::exception&) {
    }
    return OtherSettings{
        .paths = std::move(paths),
        .helper = std::move(helper),
        .isRunning = [](const IconTerminal& terminal) { return terminal.isRunning(); },
        .installedFonts = [] { return NerdFonts::installedFamilies(); },
    };
}

OtherSettings::State OtherSettings::loadState() const {
    try {
        // Any failure, be it a missing file, broken JSON or a field of the wrong type, gives the
        // empty state, so callers see no recorded changes rather than an exception.
        return decodeState(json::parse(shell::readFileBytes(stateFile())));
    } catch (const std::exception&) {
        return {};
    }
}

void OtherSettings::saveState(const State& state) const {
    json file = {{"off", state.off}, {"changes", encodeChanges(state.changes)}};
    if (state.font) {
        file["font"] = *state.font;
    }
    // The optional keys are written only when they hold something; decodeState takes a missing key
    // as empty.
    if (!state.fontChanges.empty()) {
        file["fontChanges"] = encodeChanges(state.fontChanges);
    }
    shell::PrivateFile::writeJSON(file, stateFile());
}

void OtherSettings::applyAndRecord(const SettingValue& value, const SettingPlace& place,
                                   const IconTerminal& terminal, const std::optional<std::string>& addedFamily,
                                   ChangeKind kind) const {
    // Must be read before apply, or the new value would be recorded as the old one. The state is
    // saved last, so an apply that throws leaves no record behind.
    auto before = this->value(place);
    apply(value, place);
    State state = loadState();
    auto& list = (kind == ChangeKind::font ? state.fontChanges : state.changes)[terminal.id];
    auto found = std::find_if(list.begin(), list.end(), [&](const Change& c) { return c.place == place; });
    // A place changed twice keeps its first previous value. Going from "Menlo" to "Hack" and then
    // to "Fira Code" leaves previous at "Menlo" and wrote at "Fira Code", so one revert leads back
    // to the user's own setting.
    if (found != list.end()) {
        found->wrote = value;
        if (addedFamily) {
            found->addedFamily = addedFamily;
        }
    } else {
        list.push_back({.place = place, .previous = before, .wrote = value, .addedFamily = addedFamily});
    }
    saveState(state);
}

std::vector<IconTerminal> OtherSettings::changedTerminals() const {
    const State state = loadState();
    std::vector<IconTerminal> out;
    for (const auto& terminal : IconTerminal::all()) {
        auto has = [&](const auto& map) {
            auto it = map.find(terminal.id);
            return it != map.end() && !it->second.empty();
        };
        // Keeps the order of IconTerminal::all(), and a terminal with both kinds of change appears
        // once.
        if (has(state.changes) || has(state.fontChanges)) {
            out.push_back(terminal);
        }
    }
    return out;
}

std::vector<std::string> OtherSettings::revert(const IconTerminal& terminal, ChangeKind kind) const {
    const bool font = kind == ChangeKind::font;
    const State state = loadState();
    const auto& map = font ? state.fontChanges : state.changes;
    auto listed = map.find(terminal.id);
    if (listed == map.end() || listed->second.empty()) {
        return {};
    }
    // Checked before the first change is undone, so the terminal can't overwrite restored settings
    // on quitting.
    if (needsQuit(terminal)) {
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    const std::string label = font ? "its font" : "its icons";
    std::vector<std::string> lines;
    // Several places of one terminal can give the same sentence, which is reported once.
    auto add = [&](std::string line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(std::move(line));
        }
    };
    // Newest first, so that changes building on one another come off in the opposite order to that
    // in which they were made.
    for (auto change = listed->second.rbegin(); change != listed->second.rend(); ++change) {
        const auto now = value(change->place);
        if (now == change->wrote) {
            apply(change->previous, change->place);
            add(terminal.name + ": " + label + " as before");
        } else if (auto text = textOf(now); change->addedFamily && text) {
            // The user edited the list since, so only the added family goes. If "Hack, Symbols
            // Nerd Font Mono" is there now and the symbols family was added, "Hack" stays; if
            // nothing stays, the previous value returns.
            auto list = parseFontList(*text);
            std::erase_if(list, [&](const std::string& f) { return equalFamilies(f, *change->addedFamily); });
            apply(list.empty() ? change->previous : std::optional<SettingValue>(formatFontList(list)), change->place);
            add(terminal.name + ": " + *change->addedFamily + " taken out");
        } else {
            add(terminal.name + ": " + label + " changed since, so left as it is");
        }
    }
    // The records go after the loop, including those of settings left as they are, which are not
    // offered for undoing again. If an apply throws, this is not reached and the records stay in
    // the file.
    State after = loadState();
    (font ? after.fontChanges : after.changes).erase(terminal.id);
    saveState(after);
    return lines;
}

// Icons come first and the font second; an exception from the first leaves the font untouched.
std::vector<std::string> OtherSettings::putBack(const IconTerminal& terminal) const {
    auto lines = revert(terminal, ChangeKind::icons);
    auto font = revert(terminal, ChangeKind::font);
    lines.insert(lines.end(), font.begin(), font.end());
    return lines;
}

bool OtherSettings::needsQuit(const IconTerminal& terminal) const {
    // Tabby writes its settings back when it quits.
    return std::holds_alternative<kind::Tabby>(terminal.kind) && isRunning && isRunning(terminal);
}

// ---- font lists ----

std::vector<std::string> OtherSettings::editorFontList(const fs::path& settings) const {
    const auto& runner = requireHelper();
    for (const char* key : {"terminal.integrated.fontFamily", "editor.fontFamily"}) {
        auto answer = runner.jsoncGet(settings, key);
        if (answer && answer->is_string()) {
            const auto text = answer->get<std::string>();
            // A value of only spaces and tabs counts as not set, so the search goes on from the
            // terminal's own font to the editor's font and then to the default list below.
            if (text.find_first_not_of(" \t") != std::string::npos) {
                return parseFontList(text);
            }
        }
    }
    return parseFontList("Menlo, Monaco, 'Courier New', monospace");
}

std::string OtherSettings::alacrittyFamily(const fs::path& config) const {
    auto answer = requireHelper().tomlGet(config, "font.normal.family");
    // A missing key falls back to the generic family name, so the caller gets a name in either
    // case.
    return textOf(answer ? settingValue(*answer) : std::nullopt).value_or("monospace");
}

} // namespace quillfen::icons
