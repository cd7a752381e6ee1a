/*
 * Checks how desktop entries and programs on PATH become a list of installed terminals, and how
 * that list marks the rows of a fixed catalogue of supported ones. Each test writes the files it
 * needs under a temporary home, scans them into an AppRegistry, and passes the registry to
 * discoverTerminals or terminalCatalog. Files and environment variables have to be in place before
 * the scan that is meant to see them. Icon lookup through themes, the logos for terminals not
 * installed, and the texts built from catalogue entries are checked on the same path.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenApp/TerminalPaneModel/IconTheme.hpp"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders, so callers can name any path. The stream is a temporary that
// closes at the end of the statement, so the text is in the file before a following scan reads it.
// An existing file is replaced.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The extra lines come last and belong to the same group, since no other group header precedes
// them. The icon is the name plus "-icon", which lets a test tell which entry an icon came from.
std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + " %U\nIcon=" + name + "-icon\n" + extra;
}

// Keeps the order of the list, because the order is part of what the tests compare.
std::vector<std::string> names(const std::vector<InstalledTerminal>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) {
        out.push_back(t.name);
    }
    return out;
}

} // namespace

TEST(TerminalCatalogue, NothingInstalledGivesTheTwentyEightInOrder) {
    quillfen::testing::TempHome home;
    // The folder given does not exist and there are no program folders. The scan accepts this and
    // yields a registry in which nothing is found.
    const auto registry = AppRegistry::scan({home.root() / "none"}, {});
    EXPECT_TRUE(discoverTerminals(registry).empty());
    const auto catalog = terminalCatalog(registry);
    std::vector<std::string> order;
    for (const auto& e : catalog) {
        order.push_back(e.app.name);
        EXPECT_FALSE(e.installed);
        EXPECT_TRUE(e.icon.empty());
    }
    // Sorted by name without regard to case: "kitty" stands between "Kiro" and "Konsole", and "st"
    // between "Rio" and "Tabby".
    EXPECT_EQ(order, (std::vector<std::string>{"Alacritty", "Cursor", "Ghostty", "GNOME Console", "GNOME Terminal",
                                               "Hyper", "JetBrains IDEs", "Kiro", "kitty", "Konsole", "MATE Terminal",
                                               "Positron", "Rio", "st", "Tabby", "Terminator", "Tilix", "Trae", "urxvt",
                                               "VS Code", "VSCodium", "Wave", "WezTerm", "Windsurf", "Xfce Terminal",
                                               "xterm", "Yakuake", "Zed"}));
    EXPECT_EQ(catalogTitle(catalog), "Every supported terminal (28)");
    EXPECT_EQ(catalogAccessNote(catalog),
              "Most need Accessibility to find the cursor; Alacritty, Ghostty, kitty, Konsole, Rio, st, urxvt, WezTerm, "
              "xterm, Yakuake, and Zed don't. A green check marks the ones on this computer; point at one to see more.");
    // With nothing installed the count is left out altogether, rather than shown as zero.
    EXPECT_EQ(catalogSummary(catalog).find(" on this computer"), std::string::npos);
    EXPECT_TRUE(catalogSummary(catalog).starts_with("Alacritty, Cursor, Ghostty, GNOME Console,"));
    EXPECT_TRUE(catalogSummary(catalog).ends_with(", xterm, Yakuake, and Zed"));
}

TEST(TerminalCatalogue, DesktopEntriesAndPathMarkInstalled) {
    quillfen::testing::TempHome home;
    // The user's folder goes first in the scan below. That order lets a user's entry hide the
    // system entry with the same file name.
    const fs::path user = home.data() / "applications";
    const fs::path system = home.root() / "share/applications";
    write(user / "kitty.desktop", entry("kitty", "/usr/bin/kitty"));
    // The command has arguments after its program, and entry adds "%U" as well. The terminal must
    // still be recognised.
    write(system / "org.wezfurlong.wezterm.desktop", entry("WezTerm", "wezterm start --cwd .", "StartupWMClass=org.wezfurlong.wezterm\n"));
    // The entry calls itself "Visual Studio Code", while the catalogue row is "VS Code". The
    // installed list keeps the first name and the catalogue keeps the second.
    write(system / "code.desktop", entry("Visual Studio Code", "/usr/share/code/code", "StartupWMClass=Code\n"));
    // Warp is discovered as a terminal but is not supported. It belongs in the installed list and
    // must not get a catalogue row.
    write(system / "dev.warp.Warp.desktop", entry("Warp", "warp-terminal"));
    // The preview build names its own identifier.
    write(system / "dev.zed.Zed-Preview.desktop", entry("Zed Preview", "zeditor"));
    // The user's hidden copy of an entry takes it away.
    write(user / "Alacritty.desktop", "[Desktop Entry]\nHidden=true\n");
    write(system / "Alacritty.desktop", entry("Alacritty", "alacritty"));
    // Not an application, and a program nothing knows.
    write(system / "ghostty.desktop", "[Desktop Entry]\nType=Link\nName=Ghostty\nURL=x\n");
    write(system / "other.desktop", entry("Other", "othertool"));
    // Hyper has no entry but its program is on PATH.
    const fs::path bin = home.root() / "bin";
    write(bin / "Hyper", "#!/bin/sh\n");
    ::chmod((bin / "Hyper").c_str(), 0755);
    // Written without the execute bit, so being in a PATH folder is not enough: Rio must be
    // missing from the results.
    write(bin / "rio", "not executable\n");

    const auto registry = AppRegistry::scan({user, system}, {bin});
    const auto installed = discoverTerminals(registry);
    // Supported terminals come first, sorted without case, and unsupported ones follow. By name
    // alone Warp would stand before WezTerm, but it is last. Alacritty, Ghostty, Rio and Other are
    // absent for the reasons given above.
    EXPECT_EQ(names(installed), (std::vector<std::string>{"Hyper", "kitty", "Visual Studio Code", "WezTerm", "Zed Preview", "Warp"}));
    EXPECT_FALSE(installed.back().supported);
    // The identifier is not taken from the desktop file's name, which is "dev.warp.Warp".
    EXPECT_EQ(installed.back().id, "dev.warp.Warp-Stable");
    EXPECT_EQ(installed[1].icon, "kitty-icon");
    EXPECT_EQ(installed[4].id, "dev.zed.Zed-Preview");

    const auto catalog = terminalCatalog(registry);
    // Installing terminals marks rows but adds none, so the size stays the same as with nothing
    // installed. The assertion also protects the use of back() below.
    ASSERT_EQ(catalog.size(), 28u);
    std::vector<std::string> marked;
    for (const auto& e : catalog) {
        if (e.installed) {
            marked.push_back(e.app.name);
        }
        EXPECT_NE(e.app.name, "Warp");
    }
    // These are the catalogue's own names: "Zed Preview" marks the row "Zed".
    EXPECT_EQ(marked, (std::vector<std::string>{"Hyper", "kitty", "VS Code", "WezTerm", "Zed"}));
    // Zed's second identifier resolved: the row is installed with that app's icon.
    EXPECT_EQ(catalog.back().icon, "Zed Preview-icon");
    // Six terminals were discovered, but the summary counts marked rows, and Warp has none. That
    // leaves 5.
    EXPECT_TRUE(catalogSummary(catalog).ends_with(", and Zed · 5 on this computer"));
}

// Accessibility is a step of the setup where a terminal here shows its caret only through
// it: the VTE terminals do, xterm, urxvt and kitty need no such step.
TEST(TerminalCatalogue, AccessibilityIsAStepWhereAVteTerminalIsInstalled) {
    quillfen::testing::TempHome home;
    const fs::path apps = home.root() / "apps";
    struct Case {
        const char* file;
        std::string entry;
        bool road;
    };
    // The three entries marked false are recognised terminals too. They must not trigger the
    // Accessibility step just by being installed.
    const std::vector<Case> cases{
        {"debian-xterm.desktop", entry("XTerm", "xterm"), false},
        {"rxvt-unicode.desktop", entry("rxvt-unicode", "rxvt-unicode"), false},
        {"kitty.desktop", entry("kitty", "kitty"), false},
        {"org.gnome.Terminal.desktop", entry("Terminal", "gnome-terminal"), true},
        {"xfce4-terminal.desktop", entry("Xfce Terminal", "xfce4-terminal"), true},
        {"com.gexperts.Tilix.desktop", entry("Tilix", "tilix"), true},
    };
    for (const auto& c : cases) {
        // The previous case's entry has to go, or two terminals would be installed and the result
        // could come from the wrong one. On the first pass the folder does not exist yet, which
        // remove_all accepts.
        fs::remove_all(apps);
        write(apps / c.file, c.entry);
        const auto installed = discoverTerminals(AppRegistry::scan({apps}, {}));
        // Makes sure the entry was recognised at all. Otherwise a false result could simply mean
        // an empty list.
        ASSERT_EQ(installed.size(), 1u) << c.file;
        EXPECT_EQ(accessibilityIsTheRoad(installed), c.road) << c.file;
    }
}

TEST(TerminalCatalogue, ScanFollowsTheUsersFolders) {
    quillfen::testing::TempHome home;
    write(home.data() / "applications/kitty.desktop", entry("kitty", "kitty"));
    // Both variables point at folders that do not exist, so terminals on the machine running the
    // test cannot get into the list. They must be set before the scan, which works out its folders
    // from the paths and the environment.
    home.setEnv("XDG_DATA_DIRS", (home.root() / "nowhere").string());
    home.setEnv("PATH", (home.root() / "nobin").string());
    const auto installed = discoverTerminals(AppRegistry::scan(home.paths()));
    EXPECT_EQ(names(installed), (std::vector<std::string>{"kitty"}));
}

TEST(TerminalCatalogue, CaseIsIgnoredInTheOrder) {
    quillfen::testing::TempHome home;
    const fs::path apps = home.root() / "apps";
    // The name is just what is shown and sorted. The command "x" says nothing, and the window
    // class "Hyper" is what makes this a known terminal.
    write(apps / "a.desktop", entry("iTerm2", "x", "StartupWMClass=Hyper\n"));
    write(apps / "b.desktop", entry("JetBrains IDEs", "jetbrains-idea"));
    write(apps / "c.desktop", entry("Hyper", "Cursor"));
    const auto installed = discoverTerminals(AppRegistry::scan({apps}, {}));
    // A plain byte comparison would put "iTerm2" last, because lower-case letters come after all
    // the capitals. Ignoring case, the order is h, i, j.
    EXPECT_EQ(names(installed), (std::vector<std::string>{"Hyper", "iTerm2", "JetBrains IDEs"}));
    EXPECT_LT(lowercasedName("Terminal"), lowercasedName("Tern"));
    // By bytes "Cursor" would come first, since 'C' is less than 'c'. In lower case the second
    // letters decide, and 'm' comes before 'u'.
    EXPECT_LT(lowercasedName("cmux"), lowercasedName("Cursor"));
}

TEST(TerminalCatalogue, InitialsAndHue) {
    struct Row {
        const char* name;
        const char* initials;
    };
    // The rows fit one rule: the first letter, then the next capital, or the next letter if no
    // capital follows. "WezTerm" gives W and T, "kitty" has no capital and gives k and i. Outer
    // blanks are dropped, and short names give what they have.
    const Row rows[] = {{"JetBrains IDEs", "JB"}, {"VS Code", "VS"}, {"VSCodium", "VS"}, {"WezTerm", "WT"},
                        {"iTerm2", "iT"},         {"kitty", "ki"},   {"Zed", "Ze"},       {"  Rio  ", "Ri"},
                        {"X", "X"},               {"", ""}};
    for (const auto& r : rows) {
        EXPECT_EQ(terminalInitials(r.name), r.initials) << r.name;
    }
    // The values agree with a running hash, multiplied by 31 before each character is added and
    // reduced modulo 360. For "Zed": 90 * 31 + 101 = 2891, then 2891 * 31 + 100 = 89721, and 89721
    // mod 360 = 81. Changing the hash would change the badge colours, which these numbers pin
    // down.
    EXPECT_EQ(terminalBadgeHue("Zed"), 81);
    EXPECT_EQ(terminalBadgeHue("kitty"), 355);
    EXPECT_EQ(terminalBadgeHue("Tern"), 349);
    // With no characters to add, the hash stays at its start value.
    EXPECT_EQ(terminalBadgeHue(""), 0);
}

TEST(TerminalCatalogue, NotesAndHelpText) {
    const auto catalog = terminalCatalog(AppRegistry::scan({}, {}));
    // Returns a copy of the entry, so a test may change what it gets without touching the
    // catalogue. An unknown name throws, which fails the test with that name instead of returning
    // some other row.
    auto find = [&](const std::string& name) {
        for (const auto& e : catalog) {
            if (e.app.name == name) {
                return e;
            }
        }
        throw std::runtime_error(name);
    };
    EXPECT_EQ(find("VS Code").helpText(),
              "Not installed. Insiders too. Quillfen turns on the app's accessibility tree and reads the cursor from it.");
    EXPECT_EQ(*find("Ghostty").caretNote(), "zsh asks the terminal where the cursor is; Accessibility gives the terminal view.");
    EXPECT_EQ(*find("kitty").caretNote(),
              "zsh asks the terminal where the cursor is and the popup is placed in the window, without Accessibility.");
    EXPECT_TRUE(find("Zed").helpText().starts_with("Not installed. Zed Preview too. With Quillfen's input method on"));
    // Shows the order of the parts: whether it is installed, the app's note, then how the cursor
    // is found.
    EXPECT_EQ(find("Konsole").helpText(),
              "Not installed. When Qt's input method is IBus. With Quillfen's input method on (above), the input method "
              "tells Quillfen where the cursor is, without Accessibility.");
    // Marked as installed and given no icon, to show that the text depends on the flag and not on
    // an icon.
    CatalogEntry bare{find("GNOME Terminal").app, "", true};
    // Replacing the strategy with a probe alone leaves nothing to say about the caret, so the help
    // text shrinks to the installed state.
    bare.app.strategy = {quillfen::caret::CaretStrategy::Probe{}};
    EXPECT_EQ(bare.helpText(), "On this computer.");
    // The note has no full stop of its own, and the help text adds one.
    bare.app.note = "A note";
    EXPECT_EQ(bare.helpText(), "On this computer. A note.");
    // Two names are joined without a comma. Longer lists have one before "and", as in the
    // summaries above.
    EXPECT_EQ(joinedList({"A", "B"}), "A and B");
    EXPECT_EQ(joinedList({"A"}), "A");
    // Neither of these finds the cursor without Accessibility, so there are no exceptions to name
    // and the sentence starts with "Each needs" instead of "Most need".
    std::vector<CatalogEntry> allNeed = {find("Cursor"), find("GNOME Terminal")};
    EXPECT_EQ(catalogAccessNote(allNeed),
              "Each needs Accessibility to find the cursor. A green check marks the ones on this computer; point at one to see more.");
}

namespace {

// An icon theme folder with its index and the folders it lists.
void theme(const fs::path& base, const std::string& name, const std::string& inherits,
           const std::vector<std::pair<std::string, std::string>>& folders) {
    // These keys must stay ahead of the folder groups, because in an index file a key belongs to
    // the group header above it. That is why the groups are gathered separately and appended at
    // the end.
    std::string index = "[Icon Theme]\nName=" + name + "\nInherits=" + inherits + "\nDirectories=";
    std::string groups;
    for (const auto& [folder, keys] : folders) {
        index += folder + ",";
        groups += "\n[" + folder + "]\n" + keys + "\n";
    }
    write(base / name / "index.theme", index + "\n" + groups);
}

} // namespace

// Entries name their icons by the icon theme's names; the tiles show the image found.
TEST(TerminalCatalogue, ThemeIconsBecomeTheirImages) {
    quillfen::testing::TempHome home;
    const fs::path share = home.root() / "share";
    // The scan and the icon lookup take the system's folders from here, so entries go under
    // share/applications and themes under share/icons.
    home.setEnv("XDG_DATA_DIRS", share.string());
    home.setEnv("PATH", (home.root() / "nobin").string());
    const fs::path icons = share / "icons";
    // The folders differ in size, type and scale, so each lookup below has one right answer.
    // kitty, for example, has images at 48, 64 and 256.
    theme(icons, "hicolor", "",
          {{"48x48/apps", "Size=48\nType=Threshold"},
           {"64x64/apps", "Size=64\nType=Fixed"},
           {"256x256/apps", "Size=256\nType=Fixed"},
           {"scalable/apps", "Size=128\nType=Scalable\nMinSize=8\nMaxSize=512"},
           {"128x128@2/apps", "Size=128\nScale=2\nType=Fixed"}});
    // Desk inherits Base, and Base inherits hicolor, which gives a chain of three themes to walk
    // in order.
    theme(icons, "Desk", "Base", {{"apps/32", "Size=32\nType=Fixed"}});
    theme(icons, "Base", "hicolor", {{"apps/scalable", "Size=64\nType=Scalable\nMinSize=16\nMaxSize=256"}});
    // Alacritty and Ghostty have images in hicolor at 64 as well as in a theme that comes earlier.
    // A lookup that went by size first would pick the wrong file.
    for (const auto* file : {"hicolor/48x48/apps/kitty.png", "hicolor/64x64/apps/kitty.png", "hicolor/256x256/apps/kitty.png",
                             "hicolor/scalable/apps/org.wezfurlong.wezterm.svg", "Base/apps/scalable/Alacritty.svg",
                             "hicolor/64x64/apps/Alacritty.png", "Desk/apps/32/com.mitchellh.ghostty.png",
                             "hicolor/64x64/apps/com.mitchellh.ghostty.png", "hicolor/64x64/apps/tabby.png",
                             "hicolor/128x128@2/apps/hyper.png"}) {
        write(icons / file, "image");
    }
    // The user's own folder comes before the system's, with the folders the system's
    // index lists.
    write(home.data() / "icons/hicolor/64x64/apps/tabby.png", "image");
    const fs::path absolute = home.root() / "images/wave.png";
    write(absolute, "image");

    struct Case {
        const char* bundleID;
        const char* exec;
        // Either a theme name or an absolute path. An absolute path is used as it is when the file
        // exists, and gives an empty icon when it does not.
        std::string icon;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"net.kovidgoyal.kitty", "kitty", "kitty", (icons / "hicolor/64x64/apps/kitty.png").string()},
        {"com.github.wez.wezterm", "wezterm-gui", "org.wezfurlong.wezterm",
         (icons / "hicolor/scalable/apps/org.wezfurlong.wezterm.svg").string()},
        // The desktop's theme, then what it inherits, before hicolor, even where hicolor
        // has the size asked for.
        {"org.alacritty", "alacritty", "Alacritty", (icons / "Base/apps/scalable/Alacritty.svg").string()},
        {"com.mitchellh.ghostty", "ghostty", "com.mitchellh.ghostty", (icons / "Desk/apps/32/com.mitchellh.ghostty.png").string()},
        {"org.tabby", "tabby", "tabby", (home.data() / "icons/hicolor/64x64/apps/tabby.png").string()},
        {"dev.commandline.waveterm", "Wave", absolute.string(), absolute.string()},
        // Only for doubled screens, or nowhere: the initials stand in.
        {"co.zeit.hyper", "Hyper", "hyper", ""},
        {"com.raphaelamorim.rio", "rio", "rio", ""},
        {"com.vscodium", "VSCodium", (home.root() / "images/missing.png").string(), ""},
    };
    for (const auto& c : cases) {
        // The program's name also serves as the file name and the shown name, so each case gets an
        // entry of its own. The helper entry cannot be used, as it makes up the icon itself.
        write(share / "applications" / (std::string(c.exec) + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + std::string(c.exec) + "\nExec=" + c.exec + "\nIcon=" + c.icon + "\n");
    }
    // The second argument names the desktop's theme, where the search for icons starts.
    const auto registry = AppRegistry::scan(home.paths(), "Desk");
    for (const auto& c : cases) {
        const auto app = registry.find(c.bundleID);
        // Needed before the dereference below, and it tells an unrecognised program apart from a
        // wrong icon.
        ASSERT_TRUE(app) << c.bundleID;
        EXPECT_EQ(app->icon, c.expected) << c.bundleID;
    }

    // Images outside any theme are in the last folder; a size within the threshold counts.
    write(share / "pixmaps/rio.xpm", "image");
    // With no desktop theme named, hicolor is the one that is left. The folder of loose images
    // comes last, so a themed image is preferred to one of these.
    const IconTheme lookup({home.data() / "icons", icons, share / "pixmaps"}, "");
    EXPECT_EQ(lookup.find("rio", 64), share / "pixmaps/rio.xpm");
    EXPECT_EQ(lookup.find("kitty", 256), icons / "hicolor/256x256/apps/kitty.png");
    // The 48 folder is of type Threshold and sets no threshold of its own. The icon theme standard
    // then allows 2 either way, so it covers 46 to 50 and takes this request. The 64 folder is
    // Fixed and does not match.
    EXPECT_EQ(lookup.find("kitty", 50), icons / "hicolor/48x48/apps/kitty.png");
    // The lookup itself reports a miss as no value, while the registry's entries above hold an
    // empty string.
    EXPECT_EQ(lookup.find("nothing", 64), std::nullopt);
}

// A terminal that is not installed shows its logo from the bundle's folder; an installed
// one keeps its own icon, and one without a logo keeps the initials.
TEST(TerminalCatalogue, LogosStandInForTerminalsNotInstalled) {
    quillfen::testing::TempHome home;
    const fs::path system = home.root() / "share/applications";
    write(system / "kitty.desktop", entry("kitty", "/usr/bin/kitty"));
    const fs::path logos = home.root() / "TerminalLogos";
    const auto registry = AppRegistry::scan({system}, {});
    // The logo files are named after catalogue identifiers, so those are needed before any logo
    // can be written. This asks a catalogue built without a logo folder.
    const auto idOf = [&](const std::string& name) {
        for (const auto& e : terminalCatalog(registry)) {
            if (e.app.name == name) {
                return e.id();
            }
        }
        return std::string();
    };
    const std::string kittyID = idOf("kitty");
    const std::string ghosttyID = idOf("Ghostty");
    // An empty identifier would make the file name just ".png", and the checks below would then
    // say nothing about the right row.
    ASSERT_FALSE(kittyID.empty());
    ASSERT_FALSE(ghosttyID.empty());
    // kitty gets a logo too, although it is installed. Without the file, the test could not show
    // that its own icon wins.
    write(logos / (kittyID + ".png"), "png");
    write(logos / (ghosttyID + ".png"), "png");
    struct Case {
        const char* name;
        std::string icon;
    };
    const auto catalog = terminalCatalog(registry, logos);
    const auto iconOf = [&](const std::string& name) {
        for (const auto& e : catalog) {
            if (e.app.name == name) {
                return e.icon;
            }
        }
        // A missing row must not look like a row without an icon, because an empty icon is what
        // Alacritty is expected to have.
        return std::string("<no row>");
    };
    for (const auto& c : std::vector<Case>{
             {"kitty", "kitty-icon"},
             {"Ghostty", (logos / (ghosttyID + ".png")).string()},
             {"Alacritty", ""},
         }) {
        EXPECT_EQ(iconOf(c.name), c.icon) << c.name;
    }
}
