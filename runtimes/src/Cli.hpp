#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runtimes/src/ArgParser.hpp"

namespace quillfen::runtimes {

// Paths are kept as the raw argument bytes.
using PathArg = std::string;

struct SessionSet {};
struct SessionStatus {
    bool check = false;
};
struct SessionClear {};
using SessionCommand = std::variant<SessionSet, SessionStatus, SessionClear>;

struct PlatformInstall {
    std::string name;
    std::optional<std::string> xcode;
};
struct PlatformRemove {
    std::string id;
};
using PlatformCommand = std::variant<PlatformInstall, PlatformRemove>;

namespace xcode_cmd {
struct Session {
    SessionCommand command;
};
struct Select {
    std::string version;
};
struct FirstLaunch {
    std::string version;
};
struct Platforms {
    std::optional<std::string> version;
};
struct Platform {
    PlatformCommand command;
};
} // namespace xcode_cmd
using XcodeCommand =
    std::variant<xcode_cmd::Session, xcode_cmd::Select, xcode_cmd::FirstLaunch, xcode_cmd::Platforms, xcode_cmd::Platform>;

namespace font_cmd {
struct List {
    bool refresh = false;
};
struct Install {
    std::string name;
};
struct Uninstall {
    std::string name;
};
struct Installed {};
} // namespace font_cmd
using FontCommand = std::variant<font_cmd::List, font_cmd::Install, font_cmd::Uninstall, font_cmd::Installed>;

namespace edit_cmd {
struct Get {
    PathArg file;
    std::string key;
};
struct Set {
    PathArg file;
    std::string key;
    std::string value;
};
struct Remove {
    PathArg file;
    std::string key;
};
} // namespace edit_cmd
using EditCommand = std::variant<edit_cmd::Get, edit_cmd::Set, edit_cmd::Remove>;

namespace index_cmd {
struct Build {
    PathArg dir;
};
} // namespace index_cmd
using IndexCommand = std::variant<index_cmd::Build>;

namespace command {
struct Install {
    std::string tool;
    std::optional<std::string> version;
    bool refresh = false;
    std::optional<PathArg> from;
};
struct Uninstall {
    std::string tool;
    std::optional<std::string> version;
};
struct List {
    std::optional<std::string> tool;
};
struct ListRemote {
    std::string tool;
    bool all = false;
    bool refresh = false;
};
struct Use {
    bool global = false;
    std::string tool;
    std::optional<std::string> version;
};
struct Current {
    std::optional<PathArg> dir;
};
struct Where {
    std::string tool;
    std::optional<std::string> version;
};
struct Exec {
    std::vector<std::string> overrides;
    std::vector<std::string> command;
};
struct Relink {
    std::optional<std::string> tool;
};
struct Paths {};
struct Xcode {
    XcodeCommand command;
};
struct CompletionSpec {};
struct Font {
    FontCommand command;
};
struct Jsonc {
    EditCommand command;
};
struct Toml {
    EditCommand command;
};
struct Index {
    IndexCommand command;
};
} // namespace command

using Command = std::variant<command::Install, command::Uninstall, command::List, command::ListRemote, command::Use,
                             command::Current, command::Where, command::Exec, command::Relink, command::Paths,
                             command::Xcode, command::CompletionSpec, command::Font, command::Jsonc, command::Toml,
                             command::Index>;

// The parsed command line.
struct Cli {
    bool json = false;
    Command command;

    static Cli fromMatches(const cli::Matches& matches);
    // The command lines a shell runs at every prompt (`current`, `exec -- COMMAND...`),
    // read without building the definition tree; none for any other line, which the
    // parser reads. args holds the program's own name first.
    static std::optional<Cli> quick(const std::vector<std::string>& args);
};

// A fresh definition of the whole command tree (not yet completed by the parser).
cli::CommandDef buildCommand();
// The changes for runs on behalf of the quillfen tool.
void adjustForTool(cli::CommandDef& root, const std::string& binName);

} // namespace quillfen::runtimes
