#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCaret/TerminalTable.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::terminalpane {

// An application as this desktop registers it: the desktop entry's name and icon.
struct FoundApp {
    std::string name;
    // An icon theme name or an absolute image path, as the entry gives it (an image's path
    // once looked up); may be empty.
    std::string icon;
};

// The desktop's register of applications that the terminal table knows, keyed by
// bundle identifier: the XDG "applications" desktop entries (the user's first, hidden
// ones dropped) and, for terminals without an entry, their programs on PATH.
class AppRegistry {
public:
    // Icons named by the entries are looked up in the desktop's icon theme `iconTheme`
    // (then hicolor): found, each becomes its image's path; missing, empty.
    static AppRegistry scan(const platform::UserPaths& paths, const std::string& iconTheme = {});
    // The same entries and programs, their icons as the entries name them.
    static AppRegistry scanWithoutIcons(const platform::UserPaths& paths);
    // The entries in `applications` folders, earlier folders first, then the programs
    // in the PATH folders.
    static AppRegistry scan(const std::vector<std::filesystem::path>& applications,
                            const std::vector<std::filesystem::path>& pathFolders);
    std::optional<FoundApp> find(std::string_view bundleID) const;

private:
    std::map<std::string, FoundApp, std::less<>> apps_;
};

struct InstalledTerminal {
    std::string id; // the bundle identifier
    std::string name;
    std::string icon;
    bool supported = true;
    caret::CaretStrategy strategy;
    bool operator==(const InstalledTerminal&) const = default;
};

struct CatalogEntry {
    caret::TerminalApp app;
    std::string icon; // empty: the initials badge stands in
    bool installed = false;

    const std::string& id() const { return app.id(); }
    std::optional<std::string> caretNote() const;
    std::string helpText() const;
};

// Installed known terminals: supported ones first, each group by lower-cased name.
std::vector<InstalledTerminal> discoverTerminals(const AppRegistry& registry);
// Whether one of the installed terminals finds the cursor only through accessibility.
bool accessibilityIsTheRoad(const std::vector<InstalledTerminal>& installed);
// Every supported terminal by lower-cased name, marked when one of its identifiers is found.
// `logos`: the bundle's folder of terminal logos (<id>.png), which stand in for the icon of
// a terminal that is not installed; none: no logos.
std::vector<CatalogEntry> terminalCatalog(const AppRegistry& registry,
                                          const std::optional<std::filesystem::path>& logos = std::nullopt);

// The tile's badge: two capitals of the first word, else its first two characters.
std::string terminalInitials(std::string_view name);
// 0-359 from the name alone, so a badge keeps its colour.
int terminalBadgeHue(std::string_view name);
// "A, B, and C".
std::string joinedList(const std::vector<std::string>& items);
// The folded list's subtitle and the note above the grid.
std::string catalogSummary(const std::vector<CatalogEntry>& catalog);
std::string catalogAccessNote(const std::vector<CatalogEntry>& catalog);
std::string catalogTitle(const std::vector<CatalogEntry>& catalog);

// Lower case as the user reads it (ASCII and the common Latin letters).
std::string lowercasedName(std::string_view name);

} // namespace quillfen::terminalpane
