#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen::platform {
class UserPaths;
}

namespace quillfen::icons {

// Where a terminal keeps its font.
namespace kind {
// An editor whose settings file is <config>/<folder>/User/settings.json.
struct Editor {
    std::string folder;
    bool operator==(const Editor&) const = default;
};
// Draws Nerd Font symbols by itself.
struct BuiltIn {
    bool operator==(const BuiltIn&) const = default;
};
struct Alacritty {
    bool operator==(const Alacritty&) const = default;
};
struct Hyper {
    bool operator==(const Hyper&) const = default;
};
struct Tabby {
    bool operator==(const Tabby&) const = default;
};
} // namespace kind

// One terminal or editor with a terminal that the icon and font features know.
struct IconTerminal {
    using Kind = std::variant<kind::Editor, kind::BuiltIn, kind::Alacritty, kind::Hyper, kind::Tabby>;

    std::string id;
    std::string name;
    std::vector<std::string> bundleIDs;
    Kind kind;
    bool operator==(const IconTerminal&) const = default;

    // The fifteen rows, in their fixed order: the terminals and editors with a Linux build
    // whose font setting can be changed here.
    static const std::vector<IconTerminal>& all();
    // The first row with exactly this identifier; none for none or empty.
    static std::optional<IconTerminal> withBundleID(std::optional<std::string_view> bundleID);
    // The row whose id equals the text lower-cased (not trimmed).
    static std::optional<IconTerminal> withID(std::string_view id);

    // The names its processes and commands have here (a process's comm), beside the
    // bundle identifiers.
    std::vector<std::string> programNames() const;
    // A process of this user runs under one of the program names.
    bool isRunning() const;
    // The row a TERM_PROGRAM value names: a row's id in any case.
    static std::optional<IconTerminal> withTermProgram(std::optional<std::string_view> value);
    // The row of the nearest ancestor of the process that runs under one of the program names,
    // looking up to the parent of its session's leader (the terminal that started the shell).
    static std::optional<IconTerminal> amongAncestors(int pid, const std::string& proc = "/proc");
    // The terminal a process runs in: the one the identifier the system sets names, else
    // the nearest terminal among its ancestors, else the one TERM_PROGRAM names.
    static std::optional<IconTerminal> current(const platform::UserPaths& paths, int pid);
    // The lines of the icon-terminals file that name this terminal when its icon font is
    // set up: its identifiers, "process:" and each program name, "term-program:" and its id.
    // The shell integration finds its own terminal the way `current` does among them.
    std::vector<std::string> iconTerminalsLines() const;
    // The rows whose program is on PATH or whose settings folder or file exists.
    static std::vector<IconTerminal> installed(const platform::UserPaths& paths);
};

} // namespace quillfen::icons
