/*
 * Connects a terminal's own configuration to Quillfen's color files and undoes that again. Writing
 * finds the configuration file, works out a marked block that loads the colors, writes the color
 * files, updates the configuration, and only then deletes color files that are no longer named.
 * Removal works the other way round: the block goes first and the files it loaded after it. Checks
 * that can refuse a configuration run before anything is written for that terminal, so a refusal
 * leaves its files alone. For kitty there is also a signal that makes running processes read the
 * new colors.
 */
#include "QuillfenColors/NativeColors.hpp"

#include "QuillfenShellScripts/ConfigLibrary.hpp"
#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/toml/Toml.hpp"
#include "platform/PathChecks.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace toml = quillfen::runtimes::toml;

namespace quillfen::colors {

namespace {

struct TerminalInfo {
    std::string_view name;
    std::string_view program;     // looked for on PATH
    std::string_view desktopFile; // looked for in the applications folders
    std::string_view hint;
};

// The enumerator's number is the index, so the rows must stay in the order of the enum's values,
// and a new terminal needs a row here as well as an entry in allCases.
const TerminalInfo& info(NativeTerminal terminal) {
    static const std::array<TerminalInfo, 4> table = {{
        {"ghostty", "ghostty", "com.mitchellh.ghostty.desktop",
         "open windows change after Ghostty reloads its config (Ghostty menu > Reload Configuration); new windows "
         "have the colors"},
        {"kitty", "kitty", "kitty.desktop",
         "kitty reloads its config when it gets SIGUSR1; new kitty processes have the colors"},
        {"wezterm", "wezterm", "org.wezfurlong.wezterm.desktop", "WezTerm reloads its config by itself"},
        {"alacritty", "alacritty", "Alacritty.desktop", "Alacritty reloads its config by itself"},
    }};
    return table[static_cast<size_t>(terminal)];
}

// The markers have to be comments in the file they stand in: "--" for WezTerm's Lua, "#" for the
// other three.
const shell::MarkedBlock& colorsBlock(NativeTerminal terminal) {
    static const shell::MarkedBlock hash("#", "quillfen colors");
    static const shell::MarkedBlock lua("--", "quillfen colors");
    return terminal == NativeTerminal::wezterm ? lua : hash;
}

// A start line without its own end line: removing or replacing "the block" would take
// the user's lines up to the next end line with it.
void refuseStrayMarker(const fs::path& file, std::string_view text, const shell::MarkedBlock& block) {
    if (block.strayStartLine(text)) {
        throw ColorError(shell::InstallerError::strayMarker(file, *block.strayStartLine(text), block).message());
    }
}

// A missing file passes. One that is not UTF-8 is refused before an edit is tried, as its text
// could not be put back faithfully.
void refuseNotUtf8(const shell::UserFile& file, const fs::path& config) {
    if (file.exists() && file.read().problem == shell::TextRead::Problem::notUtf8) {
        throw ColorError(config.string() + " is not readable as UTF-8 text");
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (!isSpace(c) && c != '\n') {
            return false;
        }
    }
    return true;
}

// begin is the offset of the line in the whole text. The view points into that text, which must
// outlive the line.
struct Line {
    size_t begin;
    std::string_view text;
    bool hasNewline;
};

// Lines split at each line feed, empty ones kept.
std::vector<Line> lines(std::string_view text) {
    // A text that ends with a line feed gives one more, empty line: "a\n" becomes "a" at 0 and ""
    // at 2. An empty text gives a single empty line.
    std::vector<Line> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            out.push_back({begin, text.substr(begin), false});
            return out;
        }
        out.push_back({begin, text.substr(begin, end - begin), true});
        begin = end + 1;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The import list: the colour file's path as a TOML basic string.
std::string alacrittyImportList(const fs::path& file) { return "[" + toml::quoteBasic(file.string()) + "]"; }

// Identifier characters of Lua.
bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The whole line is: return, white space, an identifier, then optionally white space,
// ";", white space and a "--" comment.
std::optional<std::string> returnedName(std::string_view line) {
    constexpr std::string_view keyword = "return";
    if (!startsWith(line, keyword)) {
        return std::nullopt;
    }
    size_t i = keyword.size();
    const size_t spaceStart = i;
    while (i < line.size() && isSpace(line[i])) {
        ++i;
    }
    // At least one space is required, so "returnconfig" is refused; so is "return {", where no
    // identifier starts.
    if (i == spaceStart || i >= line.size() || !isIdentifierStart(line[i])) {
        return std::nullopt;
    }
    const size_t nameStart = i;
    while (i < line.size() && isIdentifierChar(line[i])) {
        ++i;
    }
    std::string name(line.substr(nameStart, i - nameStart));
    while (i < line.size() && isSpace(line[i])) {
        ++i;
    }
    if (i < line.size() && line[i] == ';') {
        ++i;
    }
    while (i < line.size() && isSpace(line[i])) {
        ++i;
    }
    // Anything else after the name makes this a different expression. "return config -- done"
    // gives "config", while "return config.x" and "return make()" give nothing.
    if (i == line.size() || startsWith(line.substr(i), "--")) {
        return name;
    }
    return std::nullopt;
}

void writeColorFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    platform::writeFileAtomically(file, text, shell::defaultFileMode());
}

// The non-empty entries of a colon-separated list of folders.
std::vector<std::string> searchList(const std::string& text) {
    std::vector<std::string> out;
    size_t begin = 0;
    // A missing colon counts as one at the end of the text, so begin moves past the size and the
    // loop ends. "/a::/b" gives "/a" and "/b", and an empty text gives no entries.
    while (begin <= text.size()) {
        size_t end = std::min(text.find(':', begin), text.size());
        if (end > begin) {
            out.push_back(text.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return out;
}

// A null time argument sets the access and modification times to now. The result is ignored, since
// this is only a nudge and the contents are already right.
void touch(const fs::path& file) { ::utimensat(AT_FDCWD, shell::resolveLinks(file).c_str(), nullptr, 0); }

} // namespace

namespace nativeterminal {

const std::array<NativeTerminal, 4>& allCases() {
    static const std::array<NativeTerminal, 4> cases = {NativeTerminal::ghostty, NativeTerminal::kitty,
                                                        NativeTerminal::wezterm, NativeTerminal::alacritty};
    return cases;
}

std::string_view rawValue(NativeTerminal terminal) { return info(terminal).name; }

// The match is exact and case-sensitive: "kitty" is found, "Kitty" is not.
std::optional<NativeTerminal> fromRawValue(std::string_view word) {
    for (NativeTerminal terminal : allCases()) {
        if (rawValue(terminal) == word) {
            return terminal;
        }
    }
    return std::nullopt;
}

} // namespace nativeterminal

NativeColors::NativeColors(NativeTerminal terminal, platform::UserPaths paths,
                           std::shared_ptr<const platform::Clock> clock)
    : terminal_(terminal), paths_(std::move(paths)), clock_(std::move(clock)) {}

// Picks the first candidate that exists, so the order of each list is the order of preference. If
// there is none, the fallback is the path at which a new file will be created. The result depends
// on the disk and can differ between calls once a file has been made or deleted.
fs::path NativeColors::configFile() const {
    const fs::path& config = paths_.xdgConfig();
    std::vector<fs::path> candidates;
    fs::path fallback;
    switch (terminal_) {
    case NativeTerminal::ghostty: {
        const fs::path support = paths_.applicationSupport(ghosttyIdentifier);
        candidates = {support / "config.ghostty", support / "config", config / "ghostty/config.ghostty",
                      config / "ghostty/config"};
        fallback = config / "ghostty/config";
        break;
    }
    case NativeTerminal::kitty: {
        auto folder = paths_.environmentURL("KITTY_CONFIG_DIRECTORY").value_or(config / "kitty");
        fallback = folder / "kitty.conf";
        candidates = {fallback};
        break;
    }
    case NativeTerminal::wezterm: {
        // A file named by the environment is tried first. While it does not exist, an existing
        // file at one of the usual places is taken instead; only if those are missing too is the
        // named path used for a new file.
        auto named = paths_.environmentURL("WEZTERM_CONFIG_FILE");
        if (named) {
            candidates.push_back(*named);
        }
        candidates.push_back(config / "wezterm/wezterm.lua");
        candidates.push_back(paths_.home() / ".wezterm.lua");
        fallback = named.value_or(config / "wezterm/wezterm.lua");
        break;
    }
    case NativeTerminal::alacritty:
        candidates = {config / "alacritty/alacritty.toml", paths_.home() / ".alacritty.toml"};
        fallback = candidates.front();
        break;
    }
    for (const auto& candidate : candidates) {
        if (platform::existsNoFollow(candidate)) {
            return candidate;
        }
    }
    return fallback;
}

// The positions matter to editConfiguration: 0 is the file for a single scheme, 1 the dark one and
// 2 the light one. kitty and Alacritty have only the first. The list holds every file that may
// have been written, so it also serves to find leftovers.
std::vector<fs::path> NativeColors::colorFiles() const {
    const fs::path& config = paths_.xdgConfig();
    switch (terminal_) {
    case NativeTerminal::ghostty:
        return {config / "ghostty/themes/quillfen", config / "ghostty/themes/quillfen-dark",
                config / "ghostty/themes/quillfen-light"};
    case NativeTerminal::kitty:
        // It lies beside kitty.conf because the include line gives only the file name, which kitty
        // looks up relative to the including file.
        return {configFile().parent_path() / "quillfen-colors.conf"};
    case NativeTerminal::wezterm:
        return {config / "wezterm/colors/quillfen.toml", config / "wezterm/colors/quillfen-dark.toml",
                config / "wezterm/colors/quillfen-light.toml"};
    case NativeTerminal::alacritty:
        return {configFile().parent_path() / "quillfen-colors.toml"};
    }
    return {};
}

// Any one trace is enough: a configuration file, an executable on PATH, or a desktop entry. The
// desktop entry covers programs started from the menu whose folder is not on PATH.
bool NativeColors::isInstalled() const {
    if (platform::existsNoFollow(configFile())) {
        return true;
    }
    const TerminalInfo& terminal = info(terminal_);
    for (const auto& folder : searchList(paths_.variable("PATH").value_or(""))) {
        if (::access((fs::path(folder) / terminal.program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    std::vector<std::string> dataFolders = {paths_.xdgData().string()};
    auto system = searchList(paths_.variable("XDG_DATA_DIRS").value_or(""));
    // An unset or empty XDG_DATA_DIRS stands for these two folders by the base directory
    // specification.
    if (system.empty()) {
        system = {"/usr/local/share", "/usr/share"};
    }
    dataFolders.insert(dataFolders.end(), system.begin(), system.end());
    for (const auto& folder : dataFolders) {
        if (platform::existsNoFollow(fs::path(folder) / "applications" / terminal.desktopFile)) {
            return true;
        }
    }
    return false;
}

// Must end in a return line that returnStatement accepts, because a new configuration goes
// straight through it. remove() compares against the same text to recognise a file that holds
// nothing of the user's.
const std::string& NativeColors::weztermTemplate() {
    static const std::string text = "-- Created by Quillfen for its colors. Your own settings go before the last line.\n"
                                    "local config = require('wezterm').config_builder()\n"
                                    "return config\n";
    return text;
}

// Searches from the end, passing over blank lines and "--" comments, and judges only the first
// line left. For "local c = {}\nreturn c\n" it gives the name c and position 13, the start of the
// return line, where the block can be inserted.
std::optional<NativeColors::ReturnStatement> NativeColors::returnStatement(std::string_view lua) {
    auto all = lines(lua);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        std::string_view text = platform::trimmedWhiteSpace(it->text);
        if (text.empty() || startsWith(text, "--")) {
            continue;
        }
        // An indented line may belong to a function or an if block, so a return there is not taken
        // for the end of the configuration.
        if (!it->text.empty() && (it->text.front() == ' ' || it->text.front() == '\t')) {
            return std::nullopt;
        }
        auto name = returnedName(it->text);
        if (!name) {
            return std::nullopt;
        }
        return ReturnStatement{*name, it->begin};
    }
    return std::nullopt;
}

namespace {

// Where the configuration names colours itself, as written: "[colors.primary]" for a
// header, the key for a key/value line.
std::optional<std::string> colorsPlace(const toml::Document& document) {
    auto firstName = [](const toml::Key& key) { return key.parts.empty() ? std::string() : std::string(key.parts.front().name); };
    auto written = [](const toml::Key& key) { return std::string(platform::trimmedWhiteSpace(toml::printKey(key))); };
    // Pairs ahead of the first header are searched as well, since "colors.primary.background =
    // ..." sets a color without any header. The bracket added for a header further down is also
    // what alacrittyImport goes by to word its message.
    for (const auto& line : document.root) {
        if (line.pair && firstName(line.pair->key) == "colors") {
            return written(line.pair->key);
        }
    }
    for (const auto& section : document.sections) {
        if (firstName(section.header.key) == "colors") {
            return "[" + written(section.header.key) + "]";
        }
    }
    return std::nullopt;
}

bool hasChild(const toml::Node* table, const std::string& name) {
    return table != nullptr && table->children.count(name) > 0;
}

} // namespace

// Finds the text of the import entry and where it belongs, without writing anything. It lets the
// TOML editor insert a placeholder entry, compares the result with the original text to isolate
// the added lines, then puts the real list in place of the placeholder. A configuration with its
// own colors, its own import list or a general that can't take the entry is refused with a
// message.
NativeColors::AlacrittyImport NativeColors::alacrittyImport(std::string_view toml, const fs::path& path,
                                                            const fs::path& colorFile) {
    const std::string file = path.string();
    // The editor's view of the tables: a "[general]" inside a multi-line string is text,
    // and general may be made by dotted keys or be an inline table.
    std::string text(toml);
    // The comparison below counts in whole lines, so the last line needs its line feed too.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    toml::Document document;
    toml::Model root;
    try {
        document = toml::parse(text);
        root = toml::buildModel(document);
    } catch (const toml::SyntaxError& error) {
        throw ColorError(file + " is not valid TOML (" + error.what() + "); fix it, then try again");
    }
    if (auto place = colorsPlace(document)) {
        const bool header = place->front() == '[';
        throw ColorError(file + " sets colors itself (" + *place + "), which would win over Quillfen's; remove " +
                         (header ? "those tables first" : "that first"));
    }
    const toml::Node* general = hasChild(root.get(), "general") ? root->children.at("general") : nullptr;
    // The list is looked for both at the top level and under general, as it may stand in either
    // place.
    if (hasChild(root.get(), "import") || (general && general->isTable() && hasChild(general, "import"))) {
        throw ColorError(file + " already has an import list; add Quillfen's file to it yourself (see `quillfen "
                                "colors list`)");
    }
    if (general && !general->isTable()) {
        throw ColorError(file + ": general is not a table there; make it one, then try again");
    }
    // The editor writes a stand-in value where the import belongs; the lines it added,
    // with the real list, become the block's body.
    const std::string standIn = "quillfen-import-list-goes-here";
    const std::string list = alacrittyImportList(colorFile);
    // With a general table only the import key is added to it; without one, the path general,
    // import is added from the root.
    toml::Node& table = general ? *root->children.at("general") : *root;
    const std::vector<std::string> pieces = general ? std::vector<std::string>{"import"}
                                                    : std::vector<std::string>{"general", "import"};
    toml::insertEntry(document, table, pieces, toml::parseValue(toml::quoteBasic(standIn)));
    const std::string edited = toml::print(document);
    const size_t added = edited.size() - text.size();
    // Counts the leading characters that both texts share. This can run into the new line: if
    // "import" is inserted before "ipc", the shared part includes the "i".
    size_t common = 0;
    while (common < text.size() && edited[common] == text[common]) {
        ++common;
    }
    // Whole lines were added: they start where the line of the first difference starts.
    const size_t lineFeed = common == 0 ? std::string::npos : text.rfind('\n', common - 1);
    // Going back to the line start corrects that. With "[general]\nipc = true\n" the texts differ
    // at 11, the line feed before it is at 9, and begin is 10. The search starts at common - 1 so
    // that a line feed at the difference itself is not taken.
    const size_t begin = lineFeed == std::string::npos ? 0 : lineFeed + 1;
    const std::string inserted = edited.substr(begin, added);
    // Confirms that the edit was a pure insertion of whole lines: what follows the inserted part
    // must equal the original from begin on. If the text became shorter, added has wrapped round
    // to a huge number, and the first test stops before it is used as an offset.
    if (edited.size() <= text.size() || edited.compare(begin + added, std::string::npos, text, begin) != 0 ||
        inserted.empty() || inserted.back() != '\n') {
        throw ColorError(file + ": general is an inline table there; add this to it yourself: import = " + list);
    }
    // A new table comes with a blank line before it; the block's start line stands there.
    std::string body = inserted.substr(inserted.find_first_not_of('\n'));
    // Drops the final line feed, so the body is passed on without one.
    body.pop_back();
    const std::string quoted = toml::quoteBasic(standIn);
    body.replace(body.find(quoted), quoted.size(), list);
    // Compared with the caller's text, not the copy that may have gained a line feed, so that an
    // insertion behind an unfinished last line also counts as the end. No position then means the
    // end of the file.
    const bool atEnd = begin >= toml.size();
    return {atEnd ? std::nullopt : std::optional<size_t>(begin), body};
}

// Returns the new configuration text and writes the color files on the way. All refusals lie
// before the first write. Files that this choice does not use are only listed in stale; the caller
// deletes them, since the configuration on disk may still load them at this point.
std::string NativeColors::editConfiguration(const std::string& text, bool exists, const ColorScheme& main,
                                            const std::optional<ColorScheme>& light, const ColorScheme& single,
                                            std::vector<fs::path>& stale) const {
    const shell::MarkedBlock& block = colorsBlock(terminal_);
    const fs::path config = configFile();
    refuseStrayMarker(config, text, block);
    // The old block is taken out first. Otherwise Alacritty's check would meet Quillfen's own
    // import and refuse it, and the positions found below would be offsets into a different text
    // from the one passed to upsert.
    std::string rest = block.remove(text).value_or(text);
    const auto files = colorFiles();
    std::vector<std::pair<fs::path, std::string>> writes;
    std::string body;
    std::optional<size_t> place;

    switch (terminal_) {
    case NativeTerminal::ghostty:
        // Ghostty can name a dark and a light theme in one line and switch by itself, so both are
        // written whatever the current appearance is.
        if (light) {
            writes = {{files[1], ghosttyTheme(main)}, {files[2], ghosttyTheme(*light)}};
            body = "theme = dark:quillfen-dark,light:quillfen-light";
        } else {
            writes = {{files[0], ghosttyTheme(main)}};
            body = "theme = quillfen";
        }
        break;
    case NativeTerminal::kitty:
        // The file holds one scheme, the one for the current appearance, so a change of appearance
        // reaches kitty only through another write.
        writes = {{files[0], kittyColors(single)}};
        body = "include quillfen-colors.conf";
        break;
    case NativeTerminal::wezterm: {
        // A blank configuration is as good as none: it gets the template.
        if (!exists || isBlank(rest)) {
            rest = weztermTemplate();
        }
        auto statement = returnStatement(rest);
        if (!statement) {
            throw ColorError(config.string() +
                             " doesn't end with `return <name>`, so Quillfen can't add to it. Add this yourself before "
                             "the config is returned: <name>.color_scheme = 'quillfen'");
        }
        if (light) {
            writes = {{files[1], weztermColors(main)}, {files[2], weztermColors(*light)}};
            // The do block keeps the local gui from clashing with a name in the user's code. Where
            // wezterm.gui is nil the dark scheme is chosen.
            body = "do\n  local gui = require('wezterm').gui\n  " + statement->name +
                   ".color_scheme = (not gui or gui.get_appearance():find('Dark')) and 'quillfen-dark' or "
                   "'quillfen-light'\nend";
        } else {
            writes = {{files[0], weztermColors(main)}};
            body = statement->name + ".color_scheme = 'quillfen'";
        }
        // The block goes directly before the return line, as Lua allows no statement after a
        // return in the same block.
        place = statement->position;
        break;
    }
    case NativeTerminal::alacritty: {
        // Checked only when there is no TOML file, since a new one would be started without the
        // settings that the YAML file holds.
        if (!exists) {
            for (const fs::path& yaml :
                 {paths_.xdgConfig() / "alacritty/alacritty.yml", paths_.home() / ".alacritty.yml"}) {
                if (platform::existsNoFollow(yaml)) {
                    throw ColorError(yaml.string() + ": only alacritty.toml is supported (`alacritty migrate` converts it)");
                }
            }
        }
        writes = {{files[0], alacrittyColors(single)}};
        auto import = alacrittyImport(rest, config, files[0]);
        place = import.place;
        body = std::move(import.body);
        break;
    }
    }

    for (const auto& file : files) {
        bool written = std::any_of(writes.begin(), writes.end(), [&](const auto& w) { return w.first == file; });
        if (!written) {
            stale.push_back(file);
        }
    }
    // The color files are in place before the configuration that names them, so a terminal
    // reloading at once finds them.
    for (const auto& [file, contents] : writes) {
        writeColorFile(file, contents);
    }
    return block.upsert(body, rest, place);
}

std::string NativeColors::write(const ColorScheme& main, const std::optional<ColorScheme>& light,
                                ColorScheme::Appearance appearance) const {
    const fs::path config = configFile();
    shell::UserFile file(config);
    // Noted before the update, which may create the file; both the template choice and the touch
    // below depend on how things were at the start.
    const bool exists = file.exists();
    refuseNotUtf8(file, config);
    const ColorScheme& single = (appearance == ColorScheme::Appearance::light && light) ? *light : main;
    std::vector<fs::path> stale;
    shell::UserFile::UpdateRules rules;
    rules.missing = shell::UserFile::UpdateRules::Missing::create;
    auto update = file.update(clock_->date(), rules, [&](const std::string& text) {
        return std::optional<std::string>(editConfiguration(text, exists, main, light, single, stale));
    });
    // Switching from one single scheme to another changes only the color file, while the block
    // still reads, for example, "theme = quillfen". The configuration's new modification time is
    // then the only sign that a terminal watching just that file gets.
    if (update.kind == shell::UserFile::Update::Kind::unchanged && exists) {
        // The file is as it was, but a terminal that watches it still notices the write.
        touch(config);
    }
    // Safe to drop only now that the configuration no longer names them, for instance the dark and
    // light pair after a change to a single scheme.
    for (const auto& path : stale) {
        if (platform::existsNoFollow(path)) {
            shell::configlibrary::removeFile(path);
        }
    }
    return std::string(info(terminal_).hint);
}

// Either trace counts, a color file or the block, so a set-up of which only half is left is still
// found and cleared. A configuration that cannot be read counts as having no block.
bool NativeColors::isSetUp() const {
    const auto files = colorFiles();
    if (std::any_of(files.begin(), files.end(), [](const fs::path& file) { return platform::existsNoFollow(file); })) {
        return true;
    }
    const auto read = shell::UserFile(configFile()).read();
    return read.ok() && colorsBlock(terminal_).find(read.text).has_value();
}

NativeColors::Removal NativeColors::remove() const {
    const shell::MarkedBlock& block = colorsBlock(terminal_);
    // The block cannot be taken out of such a file, so the file it loads stays too.
    refuseNotUtf8(shell::UserFile(configFile()), configFile());
    const bool isWezterm = terminal_ == NativeTerminal::wezterm;
    shell::UserFile::UpdateRules rules;
    rules.missing = shell::UserFile::UpdateRules::Missing::leave;
    // A WezTerm file that is back to the bare template was made by Quillfen and counts as empty.
    // The comparison is exact, so a single character added by the user keeps the file.
    rules.isEmpty = [isWezterm](const std::string& text) {
        return text.empty() || (isWezterm && text == weztermTemplate());
    };
    rules.removalBackup = shell::UserFile::UpdateRules::RemovalBackup::skip;
    const fs::path config = configFile();
    auto update = shell::UserFile(config).update(clock_->date(), rules, [&](const std::string& text) {
        // Checked inside the update, on the very text that is about to be edited; throwing here
        // also keeps the color files, which are deleted further down.
        refuseStrayMarker(config, text, block);
        return block.remove(text);
    });
    Removal removal{.changed = update.kind != shell::UserFile::Update::Kind::unchanged, .backup = update.backup};
    // A set, because several color files share one folder and each folder should be tried once.
    std::set<fs::path> folders{config.parent_path()};
    for (const auto& path : colorFiles()) {
        folders.insert(path.parent_path());
        if (platform::existsNoFollow(path)) {
            shell::configlibrary::removeFile(path);
            removal.changed = true;
        }
    }
    if (removal.changed) {
        // The folder `colors native` made for a terminal that had no config; never the
        // configuration folder or the home folder themselves, and only while empty.
        for (const fs::path& folder : folders) {
            // An empty path and the bare root have no relative part and are passed over here.
            // rmdir itself refuses a folder that still holds something, and its result is ignored.
            if (folder != paths_.xdgConfig() && folder != paths_.home() && folder.has_relative_path()) {
                ::rmdir(folder.c_str());
            }
        }
    }
    return removal;
}

namespace {

// Reads the form in which /proc gives arguments and environment, with a NUL after each item:
// "kitty\0-c\0a.conf\0" gives three items. A file that cannot be opened gives an empty list.
std::vector<std::string> nulSeparated(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> items;
    for (std::string item; std::getline(in, item, '\0');) {
        items.push_back(std::move(item));
    }
    return items;
}

// The comparison of the paths as text also works for a file that does not exist; equivalent then
// catches links and other spellings. With the error code it gives false instead of throwing.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return a.lexically_normal() == b.lexically_normal() || fs::equivalent(a, b, error);
}

// The configuration files a running kitty read: those its --config options name, else
// the one its environment leads to.
std::vector<fs::path> kittyConfigs(const fs::path& process) {
    // The arguments and the working directory are those of the running process, so relative
    // --config paths are resolved as that process sees them and not from Quillfen's folder.
    const auto args = nulSeparated(process / "cmdline");
    std::error_code error;
    const fs::path cwd = fs::read_symlink(process / "cwd", error);
    std::vector<fs::path> named;
    bool optionGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string value;
        if ((args[i] == "--config" || args[i] == "-c") && i + 1 < args.size()) {
            value = args[++i];
        } else if (args[i].starts_with("--config=")) {
            // 9 is the length of "--config=".
            value = args[i].substr(9);
        } else {
            continue;
        }
        // Set even for NONE, which names no file: the list then stays empty and the process gets
        // no signal, instead of being judged by its environment. An absolute value replaces cwd in
        // the join below.
        optionGiven = true;
        if (value != "NONE" && !value.empty()) {
            named.push_back(cwd / value);
        }
    }
    if (optionGiven) {
        return named;
    }
    platform::Environment environment;
    for (const auto& entry : nulSeparated(process / "environ")) {
        if (auto equals = entry.find('='); equals != std::string::npos) {
            environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
    // Uses the same lookup as for Quillfen's own run, but with the environment of that process, so
    // its KITTY_CONFIG_DIRECTORY and home are the ones that count.
    return {NativeColors(NativeTerminal::kitty, platform::UserPaths(std::move(environment))).configFile()};
}

} // namespace

void NativeColors::reload() const {
    if (terminal_ != NativeTerminal::kitty) {
        return;
    }
    // Only this user's kittys that read the file just written: the signal is not for
    // anyone else's, nor for a kitty of another home or configuration.
    const fs::path mine = configFile();
    std::error_code error;
    // Processes come and go during the walk. The error code forms keep this from throwing, and an
    // error simply ends the search.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Process folders in /proc have purely numeric names; the rest, such as "self" or
        // "meminfo", is skipped. This also ensures that stoi below gets only digits.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != ::getuid()) {
            continue;
        }
        std::ifstream comm(it->path() / "comm");
        std::string command;
        // The name has to match exactly, because SIGUSR1 ends a process that does not handle it.
        if (!std::getline(comm, command) || command != "kitty") {
            continue;
        }
        for (const auto& config : kittyConfigs(it->path())) {
            if (sameFile(config, mine)) {
                ::kill(std::stoi(name), SIGUSR1);
                // One signal is enough, even if several --config options lead to the same file.
                break;
            }
        }
    }
}

} // namespace quillfen::colors
