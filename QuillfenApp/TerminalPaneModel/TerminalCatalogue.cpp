/*
 * Finds which known terminals this desktop has and turns the result into the lists and sentences
 * the settings show. A scan reads desktop entries first and searches PATH only for table rows
 * still without an application, filling a registry keyed by bundle identifier. That registry feeds
 * discoverTerminals, which lists what is installed, and terminalCatalog, which lists every
 * supported row and marks the installed ones. The remaining functions build notes, badges and
 * summaries from those lists without touching the disk.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "QuillfenApp/TerminalPaneModel/IconTheme.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"

namespace fs = std::filesystem;

namespace quillfen::terminalpane {

namespace {

// Decodes UTF-8, putting U+FFFD where no code point can be read. The loop relies on nextCodePoint
// moving i forward even then; otherwise it would not end.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        out += platform::nextCodePoint(text, i).value_or(U'\uFFFD');
    }
    return out;
}

// Splits a colon-separated list and keeps the absolute folders in their order. Empty and relative
// pieces are dropped, so "/a::b" gives only "/a", and an empty list gives no folders.
std::vector<fs::path> folders(std::string_view list) {
    std::vector<fs::path> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const fs::path folder(std::string(list.substr(start, end - start)));
        if (folder.is_absolute()) {
            out.push_back(folder);
        }
        start = end + 1;
    }
    return out;
}

// The keys stand in the order the file gives them, with the desktop id added last. bundleFor tries
// them in that order, so the order decides which one names the terminal.
struct DesktopEntry {
    std::string name;
    std::string icon;
    std::vector<std::string> keys; // window class, program and desktop id
    bool shown = true;
};

// Reduces a command line to its program's file name: "/usr/bin/foo --new" gives "foo". Quotes are
// removed only when both enclose the piece before the first space.
std::string programName(std::string_view exec) {
    std::string_view text = platform::trimBlanks(exec);
    std::string first(text.substr(0, text.find(' ')));
    if (first.size() >= 2 && first.front() == '"' && first.back() == '"') {
        first = first.substr(1, first.size() - 2);
    }
    return fs::path(first).filename().string();
}

// The main group of one .desktop file; none for anything but an application.
std::optional<DesktopEntry> readEntry(const fs::path& file, const std::string& id) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    DesktopEntry entry;
    // Only keys of the main group count. Other groups, such as those for extra actions, may have
    // their own Name and Exec, which would otherwise overwrite or add to the application's.
    bool inMain = false;
    std::string type;
    for (std::string_view line : platform::splitLines(text, true)) {
        line = platform::trimBlanks(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inMain || eq == std::string_view::npos) {
            continue;
        }
        // The whole key is compared, so a translated "Name[de]" is not taken for "Name" and the
        // untranslated name is kept.
        const std::string_view key = platform::trimBlanks(line.substr(0, eq));
        const std::string value(platform::trimBlanks(line.substr(eq + 1)));
        if (key == "Type") {
            type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "StartupWMClass" || key == "Exec" || key == "TryExec") {
            entry.keys.push_back(key == "StartupWMClass" ? value : programName(value));
        } else if (key == "Hidden" && value == "true") {
            // A deleted entry; NoDisplay only keeps it out of menus, the app is there.
            entry.shown = false;
        }
    }
    // Checked after the last line because Type may stand anywhere in the group.
    if (type != "Application" || entry.name.empty()) {
        return std::nullopt;
    }
    entry.keys.push_back(id);
    return entry;
}

// A key that names one of the row's identifiers itself picks that one (a preview
// build); else the row's first.
std::optional<std::string> bundleFor(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        if (caret::TerminalTable::byBundleID().contains(key)) {
            return key;
        }
    }
    // Runs only once no key is an identifier itself, so an exact identifier late in the list still
    // beats a program name that comes early.
    for (const auto& key : keys) {
        if (auto id = caret::TerminalTable::bundleID(key, {})) {
            return id;
        }
    }
    return std::nullopt;
}

} // namespace

// The user's data folder goes first because scan lets the first entry of a desktop id win. The two
// default folders are used when XDG_DATA_DIRS is unset, empty or holds no absolute path.
AppRegistry AppRegistry::scanWithoutIcons(const platform::UserPaths& paths) {
    std::vector<fs::path> data = {paths.xdgData()};
    auto system = folders(paths.variable("XDG_DATA_DIRS").value_or(""));
    if (system.empty()) {
        system = {"/usr/local/share", "/usr/share"};
    }
    data.insert(data.end(), system.begin(), system.end());
    std::vector<fs::path> applications;
    for (const auto& folder : data) {
        applications.push_back(folder / "applications");
    }
    return scan(applications, folders(paths.variable("PATH").value_or("")));
}

AppRegistry AppRegistry::scan(const platform::UserPaths& paths, const std::string& iconTheme) {
    auto registry = scanWithoutIcons(paths);
    const IconTheme icons(IconTheme::baseFolders(paths), iconTheme);
    // The icon field changes meaning here: it goes in as the name the entry gave and comes out as
    // an image path, or empty when nothing was found. This must therefore run once, after the
    // scan.
    for (auto& [id, app] : registry.apps_) {
        // Twice the tile's 32 points, for screens of two pixels a point.
        app.icon = icons.find(app.icon, 64).value_or(fs::path()).string();
    }
    return registry;
}

AppRegistry AppRegistry::scan(const std::vector<fs::path>& applications, const std::vector<fs::path>& pathFolders) {
    AppRegistry registry;
    std::set<std::string> seenIDs;
    for (const auto& folder : applications) {
        std::error_code error;
        std::vector<fs::path> files;
        // With the error_code forms a missing or unreadable folder does not throw. The walk of
        // that folder just stops, and the files gathered so far are still read.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".desktop" && it->is_regular_file(error)) {
                files.push_back(it->path());
            }
        }
        // Directory order is unspecified; sorting makes the same entry win on each run when two in
        // one folder lead to the same identifier.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The desktop file id: the path below the folder with "/" as "-".
            std::string id = file.lexically_relative(folder).replace_extension().string();
            // For example, "applications/foo/bar.desktop" has the id "foo-bar".
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seenIDs.insert(id).second) {
                continue; // an earlier folder's entry of that id wins, hidden or not
            }
            auto entry = readEntry(file, id);
            if (!entry || !entry->shown) {
                continue;
            }
            // The first entry to reach an identifier keeps it, so entries from earlier folders win
            // here too, even when their desktop ids differ.
            if (auto bundle = bundleFor(entry->keys); bundle && !registry.apps_.contains(*bundle)) {
                registry.apps_.emplace(*bundle, FoundApp{entry->name, entry->icon});
            }
        }
    }
    // A row counts as found if any of its identifiers is registered, so a program on PATH cannot
    // add a second application for it. One found on PATH is filed under the row's own id, with the
    // table's name and no icon.
    for (const auto& row : caret::TerminalTable::all()) {
        if (std::any_of(row.bundleIDs.begin(), row.bundleIDs.end(),
                        [&](const std::string& id) { return registry.apps_.contains(id); })) {
            continue;
        }
        for (const auto& program : row.linuxIDs) {
            const bool found = std::any_of(pathFolders.begin(), pathFolders.end(), [&](const fs::path& folder) {
                // X_OK also succeeds for a folder that may be entered, so folders have to be ruled
                // out separately.
                return ::access((folder / program).c_str(), X_OK) == 0 && !fs::is_directory(folder / program);
            });
            if (found) {
                registry.apps_.emplace(row.id(), FoundApp{row.name, ""});
                break;
            }
        }
    }
    return registry;
}

std::optional<FoundApp> AppRegistry::find(std::string_view bundleID) const {
    const auto found = apps_.find(bundleID);
    if (found == apps_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string lowercasedName(std::string_view name) { return icons::NerdFonts::lowercased(name); }

// Walks identifiers rather than table rows, so each registered identifier yields its own element.
// The name and icon come from the registry, the strategy from the table.
std::vector<InstalledTerminal> discoverTerminals(const AppRegistry& registry) {
    std::vector<InstalledTerminal> out;
    for (const auto& [bundleID, strategy] : caret::TerminalTable::byBundleID()) {
        if (auto app = registry.find(bundleID)) {
            out.push_back({bundleID, app->name, app->icon, !strategy.is<caret::CaretStrategy::Unsupported>(), strategy});
        }
    }
    // The sort is stable, so names that are equal in lower case keep the order of the identifier
    // table.
    std::stable_sort(out.begin(), out.end(), [](const InstalledTerminal& a, const InstalledTerminal& b) {
        if (a.supported != b.supported) {
            return a.supported;
        }
        return lowercasedName(a.name) < lowercasedName(b.name);
    });
    return out;
}

std::vector<CatalogEntry> terminalCatalog(const AppRegistry& registry, const std::optional<fs::path>& logos) {
    std::vector<CatalogEntry> out;
    for (const auto& row : caret::TerminalTable::all()) {
        if (row.strategy.is<caret::CaretStrategy::Unsupported>()) {
            continue;
        }
        CatalogEntry entry{row, "", false};
        // The first registered identifier in the row's order supplies the icon, even if that icon
        // is empty.
        for (const auto& id : row.bundleIDs) {
            if (auto app = registry.find(id)) {
                entry.installed = true;
                entry.icon = app->icon;
                break;
            }
        }
        // A logo is used only for a terminal that is not installed; an installed one without an
        // icon keeps the empty string, and the badge is drawn. A missing logo file also leaves it
        // empty.
        if (!entry.installed && logos) {
            std::error_code ec;
            const fs::path logo = *logos / (row.id() + ".png");
            if (fs::is_regular_file(logo, ec)) {
                entry.icon = logo.string();
            }
        }
        out.push_back(std::move(entry));
    }
    std::stable_sort(out.begin(), out.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
        return lowercasedName(a.app.name) < lowercasedName(b.app.name);
    });
    return out;
}

// Picks one sentence by the kind of strategy. Grid is split further by its layout: only the
// focused-view kind mentions Accessibility. A strategy matched by none of the tests has no note,
// and helpText then leaves that part out.
std::optional<std::string> CatalogEntry::caretNote() const {
    using S = caret::CaretStrategy;
    const auto& s = app.strategy;
    if (s.is<S::AxOrGrid>()) {
        return "Quillfen reads the cursor through Accessibility; without it, zsh asks the terminal where the cursor is "
               "and the popup is placed in the window (not in split panes).";
    }
    if (const auto* grid = s.get<S::Grid>()) {
        if (grid->layout.panes == caret::GridLayout::Panes::focusedView) {
            return "zsh asks the terminal where the cursor is; Accessibility gives the terminal view.";
        }
        return "zsh asks the terminal where the cursor is and the popup is placed in the window, without Accessibility.";
    }
    if (s.is<S::Surface>()) {
        return "zsh asks the terminal where the cursor is; Accessibility gives the terminal view.";
    }
    if (s.is<S::Ax>()) {
        return "Quillfen reads the cursor through Accessibility.";
    }
    if (s.is<S::Xterm>()) {
        return "Quillfen turns on the app's accessibility tree and reads the cursor from it.";
    }
    if (s.is<S::Input>()) {
        return "Accessibility gives the cursor's place and zsh asks for the cell width.";
    }
    if (s.is<S::InputMethod>()) {
        return "With Quillfen's input method on (above), the input method tells Quillfen where the cursor is, without "
               "Accessibility.";
    }
    return std::nullopt;
}

std::string CatalogEntry::helpText() const {
    std::string text = installed ? "On this computer." : "Not installed.";
    // The table's note gets its full stop here, so it should be written without one; the sentences
    // from caretNote bring their own.
    if (app.note) {
        text += " " + *app.note + ".";
    }
    if (auto note = caretNote()) {
        text += " " + *note;
    }
    return text;
}

// Works on code points, so a letter of several bytes is never cut. "FooBar Term" has two capitals
// in its first word and gives "FB"; "myTerm" has only one, so its first two characters give "my".
// An empty name gives an empty badge.
std::string terminalInitials(std::string_view name) {
    std::u32string word;
    {
        std::u32string all = codePoints(name);
        std::size_t i = 0;
        while (i < all.size() && all[i] == U' ') {
            ++i;
        }
        std::size_t end = i;
        while (end < all.size() && all[end] != U' ') {
            ++end;
        }
        word = i < all.size() ? all.substr(i, end - i) : all;
    }
    std::u32string capitals;
    // 0xD7 is the multiplication sign, which sits in the middle of the Latin-1 capitals and is no
    // letter.
    for (char32_t c : word) {
        // Upper-case letters of the names a terminal has: ASCII and Latin-1.
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            capitals += c;
        }
    }
    const std::u32string& pick = capitals.size() >= 2 ? capitals : word;
    std::string out;
    for (std::size_t i = 0; i < pick.size() && i < 2; ++i) {
        platform::appendUtf8(out, pick[i]);
    }
    return out;
}

// Taking the remainder at each step keeps the number small, so a long name cannot overflow it. For
// "ab": 97, then 97 * 31 + 98 = 3105, which leaves 225.
int terminalBadgeHue(std::string_view name) {
    long h = 0;
    for (char32_t c : codePoints(name)) {
        h = (h * 31 + static_cast<long>(c)) % 360;
    }
    return static_cast<int>(h);
}

std::string joinedList(const std::vector<std::string>& items) {
    if (items.size() <= 2) {
        return items.empty() ? "" : items.size() == 1 ? items[0] : items[0] + " and " + items[1];
    }
    std::string out;
    // With three items, the first is followed by ", ", the second by ", and " and the last by
    // nothing. Adding 2 to i avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += items[i];
        if (i + 2 < items.size()) {
            out += ", ";
        } else if (i + 2 == items.size()) {
            out += ", and ";
        }
    }
    return out;
}

// Unsupported terminals do not count, so a list holding nothing else, or an empty one, gives
// false.
bool accessibilityIsTheRoad(const std::vector<InstalledTerminal>& installed) {
    return std::any_of(installed.begin(), installed.end(), [](const InstalledTerminal& terminal) {
        return terminal.supported && terminal.strategy.needsAccessibility();
    });
}

// Names keep the catalogue's order. The count is left out when no terminal is installed, so the
// text never says "0 on this computer".
std::string catalogSummary(const std::vector<CatalogEntry>& catalog) {
    std::vector<std::string> names;
    int installed = 0;
    for (const auto& entry : catalog) {
        names.push_back(entry.app.name);
        installed += entry.installed ? 1 : 0;
    }
    std::string text = joinedList(names);
    if (installed > 0) {
        text += " · " + std::to_string(installed) + " on this computer";
    }
    return text;
}

// Gathers the exceptions, the terminals that work without Accessibility. If there are none the
// first sentence changes form, since it would otherwise have an empty list in it.
std::string catalogAccessNote(const std::vector<CatalogEntry>& catalog) {
    std::vector<std::string> names;
    for (const auto& entry : catalog) {
        if (!entry.app.strategy.needsAccessibility()) {
            names.push_back(entry.app.name);
        }
    }
    std::string text = names.empty() ? "Each needs Accessibility to find the cursor."
                                     : "Most need Accessibility to find the cursor; " + joinedList(names) + " don't.";
    return text + " A green check marks the ones on this computer; point at one to see more.";
}

std::string catalogTitle(const std::vector<CatalogEntry>& catalog) {
    return "Every supported terminal (" + std::to_string(catalog.size()) + ")";
}

} // namespace quillfen::terminalpane
