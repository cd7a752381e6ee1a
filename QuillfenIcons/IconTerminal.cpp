/*
 * Holds the table of supported terminals and finds entries in it by bundle identifier, by id or by
 * the names of running processes. To tell the current terminal, it tries the bundle identifier
 * from the environment, then the process's ancestors in /proc, then TERM_PROGRAM. A separate
 * search lists the terminals that have a program in PATH or a settings place on disk. The program
 * names are shared by the process checks, the PATH search and the lines written for each terminal,
 * so a change to them affects all of these.
 */
#include "QuillfenIcons/IconTerminal.hpp"

#include "QuillfenIcons/NerdFonts.hpp"
#include "platform/UserPaths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quillfen::icons {

const std::vector<IconTerminal>& IconTerminal::all() {
    // Built once, on the first call. Ids must be in lower case, since withID lowers only its
    // argument. A new entry also needs a row in programNames, or its processes are never
    // recognized.
    static const std::vector<IconTerminal> table = {
        {"ghostty", "Ghostty", {"com.mitchellh.ghostty"}, kind::BuiltIn{}},
        {"kitty", "kitty", {"net.kovidgoyal.kitty"}, kind::BuiltIn{}},
        {"wezterm", "WezTerm", {"com.github.wez.wezterm"}, kind::BuiltIn{}},
        {"rio", "Rio", {"com.raphaelamorim.rio"}, kind::BuiltIn{}},
        {"cursor", "Cursor", {"com.todesktop.230313mzl4w4u92"}, kind::Editor{"Cursor"}},
        {"vscode", "VS Code", {"com.microsoft.VSCode"}, kind::Editor{"Code"}},
        {"vscode-insiders", "VS Code Insiders", {"com.microsoft.VSCodeInsiders"}, kind::Editor{"Code - Insiders"}},
        {"vscodium", "VSCodium", {"com.vscodium"}, kind::Editor{"VSCodium"}},
        {"windsurf", "Windsurf", {"com.exafunction.windsurf"}, kind::Editor{"Windsurf"}},
        {"kiro", "Kiro", {"dev.kiro.desktop"}, kind::Editor{"Kiro"}},
        {"trae", "Trae", {"com.trae.app"}, kind::Editor{"Trae"}},
        {"positron", "Positron", {"co.posit.positron"}, kind::Editor{"Positron"}},
        {"alacritty", "Alacritty", {"org.alacritty"}, kind::Alacritty{}},
        {"hyper", "Hyper", {"co.zeit.hyper"}, kind::Hyper{}},
        {"tabby", "Tabby", {"org.tabby"}, kind::Tabby{}},
    };
    return table;
}

// Compares the whole identifier with case. A missing or empty one gives nullopt without a search.
std::optional<IconTerminal> IconTerminal::withBundleID(std::optional<std::string_view> bundleID) {
    if (!bundleID || bundleID->empty()) {
        return std::nullopt;
    }
    for (const auto& terminal : all()) {
        for (const auto& id : terminal.bundleIDs) {
            if (id == *bundleID) {
                return terminal;
            }
        }
    }
    return std::nullopt;
}

std::optional<IconTerminal> IconTerminal::withID(std::string_view id) {
    // Lets "WezTerm" or "VSCode" find the ids "wezterm" and "vscode".
    const std::string lower = NerdFonts::lowercased(id);
    for (const auto& terminal : all()) {
        if (terminal.id == lower) {
            return terminal;
        }
    }
    return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

bool itemExists(const fs::path& path) {
    std::error_code error;
    // symlink_status doesn't follow the link, so a settings link whose target is gone still counts
    // as present. The error code keeps a failed lookup from throwing.
    return fs::exists(fs::symlink_status(path, error));
}

} // namespace

// The names are compared whole with those in /proc, which Linux cuts to 15 characters. The longest
// here, "code-insiders", has 13; a name over 15 would never match there.
std::vector<std::string> IconTerminal::programNames() const {
    static const std::map<std::string, std::vector<std::string>> names = {
        {"ghostty", {"ghostty"}},     {"kitty", {"kitty"}},
        {"wezterm", {"wezterm-gui", "wezterm"}}, {"rio", {"rio"}},
        {"cursor", {"cursor"}},       {"vscode", {"code"}},
        {"vscode-insiders", {"code-insiders"}}, {"vscodium", {"codium"}},
        {"windsurf", {"windsurf"}},   {"kiro", {"kiro"}},
        {"trae", {"trae"}},           {"positron", {"positron"}},
        {"alacritty", {"alacritty"}}, {"hyper", {"hyper"}},
        {"tabby", {"tabby"}},
    };
    auto found = names.find(id);
    return found == names.end() ? std::vector<std::string>{} : found->second;
}

bool IconTerminal::isRunning() const {
    const auto wanted = programNames();
    if (wanted.empty()) {
        return false;
    }
    const uid_t uid = ::getuid();
    std::error_code error;
    // With the error code, a /proc that can't be opened gives an empty loop and the answer false.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        // Only folders named by digits alone are processes; entries such as "self" or "meminfo"
        // are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        // Another user's terminal doesn't count. stat also fails when the process ended after it
        // was listed, and the loop then moves on.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != uid) {
            continue;
        }
        // "pid (name) state …": the name may hold spaces or parentheses, the state
        // follows the last ')'.
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        if (!std::getline(statFile, stat)) {
            continue;
        }
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        // In "1234 (kitty) S 1" the parentheses are at 5 and 11, so the state is at 13 and the
        // name is the 5 characters from 6. The last test keeps stat[close + 2] within the line.
        if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size()) {
            continue;
        }
        // A process that has exited but is not yet reaped is not running.
        const char state = stat[close + 2];
        if (state == 'Z' || state == 'X') {
            continue;
        }
        const std::string name = stat.substr(open + 1, close - open - 1);
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
            return true;
        }
    }
    return false;
}

std::optional<IconTerminal> IconTerminal::withTermProgram(std::optional<std::string_view> value) {
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return withID(*value);
}

namespace {

// What the walk through the ancestors needs from one stat line. A process whose session equals its
// own pid leads that session.
struct ProcessFacts {
    std::string name;
    long long parent = 0;
    long long session = 0;
};

std::optional<ProcessFacts> processFacts(const fs::path& proc, long long pid) {
    std::ifstream in(proc / std::to_string(pid) / "stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    // The name may hold blanks and parentheses: the fields go on after the last ')'.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessFacts facts{.name = stat.substr(open + 1, close - open - 1)};
    // For "812 (code) S 640 812 640" this reads state S, parent 640, group 812 and session 640.
    // The group is read only to get to the session behind it, and a line that ends sooner gives
    // nullopt.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long long group = 0;
    if (!(fields >> state >> facts.parent >> group >> facts.session)) {
        return std::nullopt;
    }
    return facts;
}

} // namespace

// Tests the ancestors' names but not that of pid itself. The walk ends one step above the session
// leader: with pid 812 in session 640, it tests 640 and then its parent, usually the terminal.
// Going further could name a terminal from which this one was launched.
std::optional<IconTerminal> IconTerminal::amongAncestors(int pid, const std::string& proc) {
    auto facts = processFacts(proc, pid);
    // A bound on the walk: /proc may change under it.
    for (int step = 0; facts && step < 64; ++step) {
        // Must be taken before pid and facts move on to the parent. It is acted on only after the
        // parent's name was tested.
        const bool leader = facts->session == pid;
        if (facts->parent <= 0) {
            break;
        }
        pid = static_cast<int>(facts->parent);
        facts = processFacts(proc, pid);
        if (!facts) {
            break;
        }
        for (const auto& terminal : all()) {
            const auto names = terminal.programNames();
            if (std::find(names.begin(), names.end(), facts->name) != names.end()) {
                return terminal;
            }
        }
        if (leader) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<IconTerminal> IconTerminal::current(const platform::UserPaths& paths, int pid) {
    // An identifier that the table doesn't know gives nullopt and falls through to the process
    // walk.
    if (auto terminal = withBundleID(paths.variable("__CFBundleIdentifier"))) {
        return terminal;
    }
    // The process that started the shell names the terminal exactly; TERM_PROGRAM is
    // shared by the editors built on VS Code.
    if (auto terminal = amongAncestors(pid)) {
        return terminal;
    }
    return withTermProgram(paths.variable("TERM_PROGRAM"));
}

// The prefixes keep the three kinds of line apart, with bundle identifiers left bare. WezTerm
// gives "com.github.wez.wezterm", "process:wezterm-gui", "process:wezterm" and
// "term-program:wezterm".
std::vector<std::string> IconTerminal::iconTerminalsLines() const {
    std::vector<std::string> lines = bundleIDs;
    for (const auto& name : programNames()) {
        lines.push_back("process:" + name);
    }
    lines.push_back("term-program:" + id);
    return lines;
}

std::vector<IconTerminal> IconTerminal::installed(const platform::UserPaths& paths) {
    std::vector<fs::path> folders;
    if (auto path = paths.variable("PATH")) {
        // The last piece ends at the text's end, which sets start to size + 1 and stops the loop.
        // Empty pieces are dropped: "/usr/bin::/bin" gives two folders.
        for (size_t start = 0; start <= path->size();) {
            size_t colon = path->find(':', start);
            if (colon == std::string::npos) {
                colon = path->size();
            }
            if (colon > start) {
                folders.emplace_back(path->substr(start, colon - start));
            }
            start = colon + 1;
        }
    }
    // Names starting with "~/" lie in the home folder, the others under applicationSupport.
    // Editors have no row, as their folder comes from their kind.
    static const std::map<std::string, std::vector<std::string>> settings = {
        {"ghostty", {"ghostty", "com.mitchellh.ghostty"}}, {"kitty", {"kitty"}},
        {"wezterm", {"wezterm", "~/.wezterm.lua"}},       {"rio", {"rio"}},
        {"alacritty", {"alacritty", "~/.alacritty.toml"}}, {"hyper", {"Hyper", "~/.hyper.js"}},
        {"tabby", {"tabby"}},
    };
    std::vector<IconTerminal> out;
    for (const auto& terminal : all()) {
        // One hit is enough, either a program that can be run or a settings place. A settings
        // folder left after the program was removed therefore still counts. The single flag adds
        // each terminal at most once, in table order.
        bool found = false;
        for (const auto& program : terminal.programNames()) {
            for (const auto& folder : folders) {
                found = found || ::access((folder / program).c_str(), X_OK) == 0;
            }
        }
        std::vector<fs::path> places;
        if (const auto* editor = std::get_if<kind::Editor>(&terminal.kind)) {
            places.push_back(paths.applicationSupport(editor->folder));
        }
        if (auto listed = settings.find(terminal.id); listed != settings.end()) {
            for (const auto& place : listed->second) {
                if (place.starts_with("~/")) {
                    places.push_back(paths.home() / place.substr(2));
                } else {
                    places.push_back(paths.applicationSupport(place));
                }
            }
        }
        for (const auto& place : places) {
            found = found || itemExists(place);
        }
        if (found) {
            out.push_back(terminal);
        }
    }
    return out;
}

} // namespace quillfen::icons
