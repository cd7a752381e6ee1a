/*
 * Describes the command line as a tree of definitions and turns the parser's matches into typed
 * commands. buildCommand assembles the tree from small helpers, adjustForTool changes a finished
 * tree for another binary name, and Cli::fromMatches walks the matches, handing nested groups to
 * their own readers. Tree and readers meet only through strings: an id or command name must be
 * spelled the same in both. Cli::quick answers two plain forms, "current" and "exec -- command",
 * without tree or matches, and has to give the same result as the long way.
 */
#include "runtimes/src/Cli.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/Utf8.hpp"
#include "runtimes/src/Catalogue.hpp"

namespace quillfen::runtimes {

using cli::ArgAction;
using cli::ArgDef;
using cli::CommandDef;
using cli::Suggestion;
using cli::ValueHint;
using cli::ValueKind;

namespace {

// The items moved into a vector: an initializer list would copy every definition, and
// the whole tree is built at each start.
template <class T, class... Items>
std::vector<T> moved(Items&&... items) {
    // Reserving the exact count means one allocation and no moving of earlier items. The fold
    // below pushes from left to right, so the vector keeps the order of the call. Callers pass
    // std::move(x) or a temporary; a plain variable would be copied.
    std::vector<T> out;
    out.reserve(sizeof...(items));
    (out.push_back(std::forward<Items>(items)), ...);
    return out;
}

// Reads the catalogue's table, so a tool the configuration adds is suggested without a change
// here. Only the canonical name goes in; aliases are left out.
std::vector<Suggestion> toolValues() {
    std::vector<Suggestion> out;
    for (const auto& info : catalogue::toolTable()) {
        out.push_back({std::string(info.name), std::string(info.description)});
    }
    return out;
}

// These are suggestions for the version argument and not the full set of values: numbers such as
// 22 are versions too.
std::vector<Suggestion> versionValues() {
    return {{"latest", "The newest release (never a pre-release)"},
            {"lts", "Node: the newest long-term-support release"}};
}

// "system" names a tool outside Quillfen's store. That makes sense for a pin, so "use" offers it,
// but not for "install" or "where", which take the shorter list.
std::vector<Suggestion> pinVersionValues() {
    auto out = versionValues();
    out.push_back({"system", "The tool installed outside Quillfen (Homebrew, /usr/bin)"});
    return out;
}

// The names are only suggestions. xcodeFrom passes on the word as it was typed, so "ios" is not
// turned into "iOS" by this code.
std::vector<Suggestion> platformValues() {
    return {{"iOS", "iPhone and iPad simulators"},
            {"watchOS", "Apple Watch simulators"},
            {"tvOS", "Apple TV simulators"},
            {"visionOS", "Apple Vision Pro simulators"}};
}

// The long help: the one-line help, a full stop, an empty line and the paragraph.
std::string longText(const std::string& oneLine, const std::string& paragraph) {
    // oneLine must not end in a full stop, since one is added here. It is taken by reference and
    // left intact, so callers can pass c.about or tool.help, which stay in use as the short help.
    return oneLine + ".\n\n" + paragraph;
}

// Leaves longName, kind, hint and suggestions at their defaults; callers that need them set them
// on the returned value before moving it into a command.
ArgDef positional(std::string id, std::string valueName, bool required, std::string help) {
    ArgDef a;
    a.id = std::move(id);
    a.valueName = std::move(valueName);
    a.required = required;
    a.help = std::move(help);
    return a;
}

// Makes a switch without a value. The id is the key the readers pass to flag(), and longName is
// the word for the command line; the calls here use the same word for both.
ArgDef flag(std::string id, std::string longName, std::string help) {
    ArgDef a;
    a.id = std::move(id);
    a.longName = std::move(longName);
    a.action = ArgAction::Flag;
    a.help = std::move(help);
    return a;
}

// The id is fixed as "tool", the key the readers ask for. Pass required = false only where the
// reader uses opt, as for "list" and "relink"; elsewhere req would throw when the word is left
// out.
ArgDef toolArg(std::string help, bool required = true) {
    ArgDef a = positional("tool", "TOOL", required, std::move(help));
    a.suggestions = toolValues();
    return a;
}

// The name must equal the word the readers compare with. Setting about here lets a builder pass
// c.about straight to longText.
CommandDef leaf(std::string name, std::string about, bool hidden = false) {
    CommandDef c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.hidden = hidden;
    return c;
}

// Makes a command that does nothing by itself. The readers call sub() on it, which throws when no
// subcommand was matched, so the definition demands one up front.
CommandDef group(std::string name, std::string about, bool hidden = false) {
    CommandDef c = leaf(std::move(name), std::move(about), hidden);
    c.subcommandRequired = true;
    c.argRequiredElseHelp = true;
    return c;
}

// Shared by "install" and "list-remote", so both tell the same cache time.
const char* const kRefreshHelp = "Ask the publisher for its release list again instead of the 1-hour cache";

CommandDef installCommand() {
    CommandDef c = leaf("install", "Download, verify and install a version");
    c.longAbout = longText(
        c.about,
        "Fetches the publisher's release list (kept for an hour; Bun, Elixir, Erlang, Gleam, Python and Ruby take the "
        "Quillfen index's signed copy of it when they can), picks the newest release that matches the version, checks "
        "its checksums and signatures with the publisher, and installs it into Quillfen's store. Nothing is installed "
        "when a check fails. Xcode downloads need the Apple sign-in made in Quillfen.app, or a .xip or .app given with "
        "`--from`.");
    c.afterHelp = "Examples:\n"
                   "  quillfen runtime install node              the newest Node release\n"
                   "  quillfen runtime install node lts          the newest long-term-support Node\n"
                   "  quillfen runtime install python 3.13       the newest 3.13.x\n"
                   "  quillfen runtime install ruby@3.3.6        tool and version in one word\n"
                   "  quillfen runtime install xcode 16.3-beta.2\n"
                   "  quillfen runtime install xcode 16.2 --from ~/Downloads/Xcode_16.2.xip\n"
                   "  quillfen runtime install xcode --from ~/Downloads/Xcode.app";
    ArgDef tool = toolArg("The tool, or tool and version in one word (`node`, `ruby@3.3`)");
    tool.longHelp = longText(tool.help, "asdf's names `nodejs`, `golang` and `dotnet-core` work too.");
    ArgDef version = positional("version", "VERSION", false, "The version: `22`, `22.11.0`, `lts` or `latest` (the default)");
    version.suggestions = versionValues();
    // The two suggestions are a small part of what is accepted, since "22" or "16.3-beta.2" work
    // as well, so they are not to be shown as the possible values.
    version.hidePossibleValues = true;
    version.longHelp = longText(
        version.help,
        "A partial version (`22`, `3.3`) means the newest release that starts with it; pre-releases only when named "
        "(`24.0.0-rc.1`). A leading `v` is dropped (`v22`), and other managers' spellings work (`ruby-3.3.6`, "
        "`temurin-21`, Elixir's `1.18.3-otp-27`). Node also takes `lts` (the newest long-term-support line) and "
        "`lts-<name>` or `lts/<name>` (`lts-jod`). Xcode takes `16.2`, `16.3-beta.2`, `16.3-rc` or, quoted, "
        "`\"16.3 Beta 2\"`.");
    // Filled in by hand because it is an option with a value: positional sets no long name, and
    // flag makes a switch that takes none.
    ArgDef from;
    from.id = "from";
    from.longName = "from";
    from.valueName = "PATH";
    from.kind = ValueKind::Path;
    from.hint = ValueHint::FilePath;
    from.help = "Xcode only: install from this .xip, or adopt this Xcode .app as it is";
    from.longHelp = longText(
        from.help,
        "A .xip (downloaded yourself from developer.apple.com) is checked and expanded like a download. An .app stays "
        "where it is: its signature is checked and its version must be the one asked for (`latest`, the default, takes "
        "the app's own).");
    // The moves come last because the long helps above were made from tool.help and version.help.
    // The tool stands before the version, the order in which the examples type them.
    c.args =
        moved<ArgDef>(std::move(tool), std::move(version), flag("refresh", "refresh", kRefreshHelp), std::move(from));
    return c;
}

CommandDef useCommand() {
    CommandDef c = leaf("use", "Pin a version here (.tool-versions) or as the default");
    c.longAbout = longText(
        c.about,
        "Without `-g`, writes the tool's line in `.tool-versions` in this folder; the shell switches to that version "
        "here and in the folders below. With `-g`, writes the global `.tool-versions` (used wherever no folder pins "
        "the tool) and points the `default` link at it. The version does not have to be installed yet; you are told "
        "how to install it.");
    c.afterHelp = "Examples:\n"
                   "  quillfen runtime use node 22               this folder (and the ones below it) uses Node 22\n"
                   "  quillfen runtime use -g python 3.13        Python 3.13 everywhere nothing else is pinned\n"
                   "  quillfen runtime use ruby system           the Ruby outside Quillfen, in this folder";
    ArgDef global = flag("global", "global", "Set the default (used outside pinned folders) instead of this folder's version");
    // The flag helper sets no short name, so it is added afterwards. This is the only one-letter
    // option defined in the tree.
    global.shortName = 'g';
    ArgDef version = positional("version", "VERSION", false,
                                "The version: `22`, `22.11.0`, `lts`, `latest` (the default) or `system`");
    version.suggestions = pinVersionValues();
    version.hidePossibleValues = true;
    version.longHelp = longText(version.help,
                                 "`system` means the tool installed outside Quillfen (Homebrew, /usr/bin). Versions "
                                 "are written the way `install` takes them.");
    // The switch can stand first without disturbing the positionals: in "use -g python 3.13" the
    // tool is still python and the version 3.13.
    c.args = moved<ArgDef>(std::move(global), toolArg("The tool, or tool and version in one word (`node@22`)"),
                           std::move(version));
    return c;
}

CommandDef execCommand() {
    CommandDef c = leaf("exec", "Run a command with this folder's versions first on PATH");
    c.longAbout = longText(
        c.about,
        "Puts the bin folders of the versions this folder pins (.tool-versions, .nvmrc, \u2026) first on PATH, sets "
        "their variables (JAVA_HOME, \u2026) and runs the command in place of this process. Versions named before "
        "`--` win over the pins. Fails when a version is not installed.");
    c.afterHelp = "Examples:\n"
                   "  quillfen runtime exec -- node --version\n"
                   "  quillfen runtime exec node@20 python@3.12 -- npm test";
    ArgDef overrides = positional("overrides", "TOOL@VERSION", false,
                                  "A version to use instead of the pinned one: `node@22`, `python@3.12`");
    // Append and multipleValues collect the words into a list, which fromMatches reads with many()
    // and not with one().
    overrides.action = ArgAction::Append;
    overrides.multipleValues = true;
    ArgDef cmd = positional("command", "COMMAND", true, "The command to run and its arguments, after `--`");
    cmd.action = ArgAction::Append;
    cmd.multipleValues = true;
    // Keeps the command behind "--", so that in "exec -- node --version" the option goes to node
    // and is not read as one of this program's own.
    cmd.last = true;
    cmd.hint = ValueHint::CommandWithArguments;
    c.args = moved<ArgDef>(std::move(overrides), std::move(cmd));
    return c;
}

// Works from the inside out: a leaf gets its arguments, is moved into its group, and the groups
// are moved into c. Help and arguments have to be complete before that move, because the local
// variable is empty or unspecified afterwards. xcodeFrom needs a branch for each name used here.
CommandDef xcodeCommand() {
    CommandDef c = group("xcode", "Xcode: default, first launch, simulator platforms, Apple session");

    CommandDef session = group("session", "The Apple Developer session in the keyring (sign in from Quillfen.app)");
    session.longAbout = longText(session.about,
                                  "Xcode downloads need an Apple developer session. Quillfen.app's sign-in sheet keeps "
                                  "it in the login keyring; these commands show whether one is kept and forget it.");
    session.afterHelp = "Examples:\n"
                         "  quillfen xcode session status --check\n"
                         "  quillfen xcode session clear";
    // Has no argument for the value, which comes from stdin. That is why xcodeFrom builds an empty
    // SessionSet without asking the matches for anything.
    CommandDef set = leaf("set", "Read one line (a Cookie header value) from stdin and keep it in the keyring", true);
    set.longAbout = longText(set.about, "Quillfen.app's sign-in sheet uses this; it is hidden from help and completions.");
    CommandDef status = leaf("status", "Whether a session is stored");
    status.args = moved<ArgDef>(flag("check", "check", "Also ask Apple whether it still accepts it"));
    session.subcommands =
        moved<CommandDef>(std::move(set), std::move(status), leaf("clear", "Remove the stored session"));

    // Shared by "select" and "first-launch", where the version is required. "platforms" has its
    // own text because it may be left out there.
    const char* installedXcode = "The installed Xcode: `16.2`, `16.3-beta.2` (see `quillfen runtime list xcode`)";
    CommandDef select = leaf("select", "Make this Xcode the default (xcode-select; asks for an administrator)");
    select.longAbout = longText(select.about,
                                 "Pins it as the shell's default (`use -g xcode <version>`) and runs `xcode-select -s` "
                                 "for the system, which asks for an administrator.");
    select.args = moved<ArgDef>(positional("version", "VERSION", true, installedXcode));
    CommandDef firstLaunch = leaf("first-launch", "Accept the license and run the first launch (asks for an administrator)");
    firstLaunch.args = moved<ArgDef>(positional("version", "VERSION", true, installedXcode));
    CommandDef platforms = leaf("platforms", "Installed simulator runtimes and the platforms to download");
    platforms.args = moved<ArgDef>(
        positional("version", "VERSION", false, "The installed Xcode to ask (default: the shell's or the system's)"));

    // Differs from "platforms" above by one letter: that one is a leaf which lists and takes an
    // Xcode version, this one is a group whose subcommands install and remove.
    CommandDef platform = group("platform", "Simulator platforms");
    CommandDef pinstall = leaf("install", "Download a simulator platform with xcodebuild");
    pinstall.longAbout = longText(pinstall.about, "Runs `xcodebuild -downloadPlatform <platform>` with the chosen Xcode.");
    ArgDef name = positional("name", "NAME", true, "The platform: iOS, watchOS, tvOS or visionOS (any case)");
    name.suggestions = platformValues();
    // A named option and not a second positional, as in "platform install iOS --xcode 16.2". When
    // it is left out, xcodeFrom passes an empty optional and the choice of Xcode is made later.
    ArgDef xcode;
    xcode.id = "xcode";
    xcode.longName = "xcode";
    xcode.valueName = "VERSION";
    xcode.help = "The installed Xcode to use (default: the shell's or the system's)";
    pinstall.args = moved<ArgDef>(std::move(name), std::move(xcode));
    CommandDef premove = leaf("remove", "Remove an installed simulator runtime (`simctl runtime delete`)");
    premove.longAbout = longText(premove.about,
                                  "Takes the identifier `xcode platforms` prints; runtimes that come inside an Xcode "
                                  "can't be removed. Simulators on it shut down first. Install it again with `xcode "
                                  "platform install`.");
    // The key is literally "id"; xcodeFrom asks for it by that word.
    premove.args = moved<ArgDef>(
        positional("id", "ID", true, "The runtime's identifier (a UUID), from `quillfen runtime xcode platforms`"));
    platform.subcommands = moved<CommandDef>(std::move(pinstall), std::move(premove));

    c.subcommands = moved<CommandDef>(std::move(session), std::move(select), std::move(firstLaunch),
                                      std::move(platforms), std::move(platform));
    return c;
}

CommandDef fontCommand() {
    CommandDef c = group("font", "Nerd Fonts for prompt icons (`quillfen icons` forwards here; hidden)", true);
    CommandDef list = leaf("list", "The fonts of the newest Nerd Fonts release");
    list.args = moved<ArgDef>(flag("refresh", "refresh", "Ask GitHub again instead of the hour-old answer"));
    CommandDef install = leaf("install", "Download, verify and install a font (default: NerdFontsSymbolsOnly)");
    ArgDef name = positional("name", "NAME", false, "");
    // The name need not be typed, yet fontFrom reads it with req, so the default has to arrive in
    // the matches like a typed value. "uninstall" has no default and wants the name spelled out.
    name.default_value = "NerdFontsSymbolsOnly";
    install.args = moved<ArgDef>(std::move(name));
    CommandDef uninstall = leaf("uninstall", "Remove the files Quillfen installed for a font");
    uninstall.args = moved<ArgDef>(positional("name", "NAME", true, ""));
    c.subcommands = moved<CommandDef>(std::move(list), std::move(install), std::move(uninstall),
                                      leaf("installed", "The fonts Quillfen installed"));
    return c;
}

// Gives "jsonc" and "toml" the same three subcommands with the same ids, so editFrom can read
// both. The list is assigned and not appended: subcommands the group already had would be lost.
void addEditCommands(CommandDef& c) {
    // Makes a new definition at each call, since moved takes its items over and the three commands
    // need one each.
    auto file = [] {
        ArgDef a = positional("file", "FILE", true, "");
        a.kind = ValueKind::Path;
        a.hint = ValueHint::FilePath;
        return a;
    };
    CommandDef get = leaf("get", "Print the member's value as JSON (nothing when absent)");
    get.args = moved<ArgDef>(file(), positional("key", "KEY", true, ""));
    CommandDef set = leaf("set", "Set the member to a JSON value (creates the file when missing)");
    // JSON is only the name shown in help; the reader asks for the id "value". The text is passed
    // on as typed and is not parsed in the readers.
    set.args = moved<ArgDef>(file(), positional("key", "KEY", true, ""), positional("value", "JSON", true, ""));
    CommandDef remove = leaf("remove", "Remove the member (nothing happens when it is absent)");
    remove.args = moved<ArgDef>(file(), positional("key", "KEY", true, ""));
    c.subcommands = moved<CommandDef>(std::move(get), std::move(set), std::move(remove));
}

// fromMatches relies on "build" being the only subcommand and makes an index_cmd::Build without
// looking at the name. A second subcommand here needs a comparison there.
CommandDef indexCommand() {
    CommandDef c = group("index", "The Quillfen index's release lists (hidden; its workflow runs this)", true);
    CommandDef build = leaf("build", "Write releases.json into DIR from the publishers' own listings (fails, after "
                                        "writing, when a tool could not be listed at all)");
    ArgDef dir = positional("dir", "DIR", true, "");
    dir.kind = ValueKind::Path;
    dir.hint = ValueHint::DirPath;
    build.args = moved<ArgDef>(std::move(dir));
    c.subcommands = moved<CommandDef>(std::move(build));
    return c;
}

// An argument left out stays nullopt on its way into the command. Defaults that the help mentions,
// such as "latest", are not filled in here.
std::optional<std::string> opt(const cli::Matches& m, const char* id) { return m.one(id); }
// For arguments the tree marks as required or gives a default. A missing one means that tree and
// reader disagree, not that the user mistyped, hence std::logic_error.
std::string req(const cli::Matches& m, const char* id) {
    auto v = m.one(id);
    if (!v) {
        throw std::logic_error(std::string("missing argument ") + id);
    }
    return *v;
}
// Goes one level down: m.subcommand holds the name and *m.sub the matches below it. The result is
// a reference into the matches, so m has to outlive it.
const cli::Matches& sub(const cli::Matches& m) {
    if (!m.sub) {
        throw std::logic_error("missing subcommand");
    }
    return *m.sub;
}

// Expects the matches of "jsonc" or "toml" itself, not of the root. For "toml set a.toml x.y 1"
// m.subcommand is "set" and s holds file, key and value. The result doesn't tell the format;
// fromMatches does that by wrapping it in Jsonc or Toml.
EditCommand editFrom(const cli::Matches& m) {
    const auto& s = sub(m);
    if (m.subcommand == "get") {
        return edit_cmd::Get{req(s, "file"), req(s, "key")};
    }
    if (m.subcommand == "set") {
        return edit_cmd::Set{req(s, "file"), req(s, "key"), req(s, "value")};
    }
    if (m.subcommand == "remove") {
        return edit_cmd::Remove{req(s, "file"), req(s, "key")};
    }
    throw std::logic_error("unknown edit subcommand " + m.subcommand);
}

// "session" and "platform" are groups, so their branches go down a second level and compare
// s.subcommand, while the others read s directly. An inner name without a branch leaves the chain
// and reaches the throw at the end, which names the outer word.
XcodeCommand xcodeFrom(const cli::Matches& m) {
    const auto& s = sub(m);
    if (m.subcommand == "session") {
        const auto& ss = sub(s);
        if (s.subcommand == "set") {
            return xcode_cmd::Session{SessionSet{}};
        }
        if (s.subcommand == "status") {
            return xcode_cmd::Session{SessionStatus{ss.flag("check")}};
        }
        if (s.subcommand == "clear") {
            return xcode_cmd::Session{SessionClear{}};
        }
    } else if (m.subcommand == "select") {
        return xcode_cmd::Select{req(s, "version")};
    } else if (m.subcommand == "first-launch") {
        return xcode_cmd::FirstLaunch{req(s, "version")};
    } else if (m.subcommand == "platforms") {
        return xcode_cmd::Platforms{opt(s, "version")};
    } else if (m.subcommand == "platform") {
        const auto& ps = sub(s);
        if (s.subcommand == "install") {
            return xcode_cmd::Platform{PlatformInstall{req(ps, "name"), opt(ps, "xcode")}};
        }
        if (s.subcommand == "remove") {
            return xcode_cmd::Platform{PlatformRemove{req(ps, "id")}};
        }
    }
    throw std::logic_error("unknown xcode subcommand " + m.subcommand);
}

FontCommand fontFrom(const cli::Matches& m) {
    // Fetched before the name is compared, so even "installed", which takes no arguments, needs
    // matches below it.
    const auto& s = sub(m);
    if (m.subcommand == "list") {
        return font_cmd::List{s.flag("refresh")};
    }
    if (m.subcommand == "install") {
        return font_cmd::Install{req(s, "name")};
    }
    if (m.subcommand == "uninstall") {
        return font_cmd::Uninstall{req(s, "name")};
    }
    if (m.subcommand == "installed") {
        return font_cmd::Installed{};
    }
    throw std::logic_error("unknown font subcommand " + m.subcommand);
}

} // namespace

// Builds a new tree at each call and returns it by value, so the caller may change it, as
// adjustForTool does. A command added here also needs a branch in fromMatches, or its name ends in
// the "unknown command" error.
CommandDef buildCommand() {
    CommandDef root;
    root.name = "quillfen-runtimes";
    root.version = QUILLFEN_VERSION;
    root.about = "Install and switch language versions: Node.js, Go, Java, Python, Ruby, Bun, Deno, Zig, Erlang, "
                 "Elixir, Gleam, .NET, Dart, Julia, Xcode";
    root.subcommandRequired = true;
    root.argRequiredElseHelp = true;
    ArgDef json = flag("json", "json", "One JSON object per line on stdout (for the app)");
    json.hidden = true;
    // Marked global so that it is not tied to the root's own arguments. fromMatches reads it once,
    // from the root matches, and so depends on finding it there.
    json.global = true;
    root.args = moved<ArgDef>(std::move(json));

    CommandDef uninstall = leaf("uninstall", "Remove an installed version");
    ArgDef uversion = positional("version", "VERSION", false,
                                 "The installed version: `22.11.0`, or `22` when only one 22.x is installed");
    uversion.longHelp = longText(uversion.help, "Xcode goes to the Trash, never the one `xcode-select -p` points into.");
    uninstall.args =
        moved<ArgDef>(toolArg("The tool, or tool and version in one word (`node@22.11.0`)"), std::move(uversion));

    CommandDef list = leaf("list", "Installed versions, all tools or one");
    list.args = moved<ArgDef>(toolArg("Only this tool (default: every tool)", false));

    CommandDef listRemote = leaf("list-remote", "Versions the publisher offers for this computer");
    listRemote.args =
        moved<ArgDef>(toolArg("The tool whose releases to list"), flag("all", "all", "Include pre-releases"),
                      flag("refresh", "refresh", kRefreshHelp));

    CommandDef current = leaf("current", "What this folder asks for, and whether it is installed");
    // Without a folder the reader passes an empty optional, the same value that Cli::quick gives
    // for a bare "current".
    ArgDef dir = positional("dir", "DIR", false, "The folder to ask about (default: this one); its parents are searched too");
    dir.kind = ValueKind::Path;
    dir.hint = ValueHint::DirPath;
    current.args = moved<ArgDef>(std::move(dir));

    CommandDef where = leaf("where", "The install folder a request resolves to (for debugging; hidden)", true);
    ArgDef wversion = positional("version", "VERSION", false,
                                 "An installed version or link: `22`, `22.11.0`, `lts`, `latest` (the default)");
    wversion.suggestions = versionValues();
    wversion.hidePossibleValues = true;
    where.args = moved<ArgDef>(toolArg("The tool, or tool and version in one word (`node@22`)"), std::move(wversion));

    CommandDef relink = leaf(
        "relink", "Rebuild the version links (`22`, `latest`, `default`) from what is installed (repair; hidden)", true);
    relink.args = moved<ArgDef>(toolArg("Only this tool (default: every tool)", false));

    CommandDef jsonc = group(
        "jsonc", "Read or change one top-level member of a JSON-with-comments file, keeping comments (hidden)", true);
    // Changes the group in place, so it has to run before the group is moved into the root below.
    addEditCommands(jsonc);
    CommandDef toml = group("toml", "Read or change one dotted key of a TOML file, keeping comments (hidden)", true);
    addEditCommands(toml);

    // The argument list fixes the order of the subcommands. C++ may run the builder calls among
    // the arguments in another order, so they must not depend on each other; each works on its own
    // objects.
    root.subcommands = moved<CommandDef>(
        installCommand(), std::move(uninstall), std::move(list), std::move(listRemote), useCommand(),
        std::move(current), std::move(where), execCommand(), std::move(relink),
        leaf("paths", "Where things live: the store, the global pins and the cache (JSON; for debugging; hidden)",
             true),
        xcodeCommand(),
        leaf("completion-spec", "Print these commands as a completion spec (JSON) for `quillfen spec` (hidden)", true),
        fontCommand(), std::move(jsonc), std::move(toml), indexCommand());
    return root;
}

// Works on a finished tree. The root's name stays as buildCommand set it and only binName changes.
// The "xcode" command is marked hidden but stays in the tree, and the test covers a tree in which
// find gives null.
void adjustForTool(CommandDef& root, const std::string& binName) {
    root.binName = binName;
    root.afterHelp = "`migrate` replaces nvm, rvm, pyenv and other managers (`quillfen runtime migrate --help`).";
    if (CommandDef* xcode = root.find("xcode")) {
        xcode->hidden = true;
    }
}

// args[0] is the program's name. Anything but the two exact shapes gives nullopt, and the caller
// then has to parse the line in full. "current" with a folder or "--json" has more than two words,
// so it takes the long way.
std::optional<Cli> Cli::quick(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[1] == "current") {
        return Cli{false, command::Current{}};
    }
    // Four words at least, so that a command follows "--". "exec -- node -v" gives the words node
    // and -v and no overrides. With an override such as node@20, args[2] is not "--" and the
    // parser takes over. A "--json" behind "--" belongs to the command, so json stays false.
    if (args.size() >= 4 && args[1] == "exec" && args[2] == "--") {
        std::vector<std::string> words(args.begin() + 3, args.end());
        // The parser's own message for a word that is not UTF-8.
        if (!std::all_of(words.begin(), words.end(), [](const std::string& w) { return platform::isValidUtf8(w); })) {
            return std::nullopt;
        }
        return Cli{false, command::Exec{{}, std::move(words)}};
    }
    return std::nullopt;
}

// Picks the command by the first word and fills it from the matches one level down. Values go on
// as typed: an alias is not resolved, an unknown tool is not refused, and "node@22" is not split
// here.
Cli Cli::fromMatches(const cli::Matches& m) {
    Cli c;
    c.json = m.flag("json");
    const auto& s = sub(m);
    const std::string& word = m.subcommand;
    if (word == "install") {
        c.command = command::Install{req(s, "tool"), opt(s, "version"), s.flag("refresh"), opt(s, "from")};
    } else if (word == "uninstall") {
        c.command = command::Uninstall{req(s, "tool"), opt(s, "version")};
    } else if (word == "list") {
        c.command = command::List{opt(s, "tool")};
    } else if (word == "list-remote") {
        c.command = command::ListRemote{req(s, "tool"), s.flag("all"), s.flag("refresh")};
    } else if (word == "use") {
        c.command = command::Use{s.flag("global"), req(s, "tool"), opt(s, "version")};
    } else if (word == "current") {
        c.command = command::Current{opt(s, "dir")};
    } else if (word == "where") {
        c.command = command::Where{req(s, "tool"), opt(s, "version")};
    } else if (word == "exec") {
        c.command = command::Exec{s.many("overrides"), s.many("command")};
    } else if (word == "relink") {
        c.command = command::Relink{opt(s, "tool")};
    } else if (word == "paths") {
        c.command = command::Paths{};
    } else if (word == "xcode") {
        c.command = command::Xcode{xcodeFrom(s)};
    } else if (word == "completion-spec") {
        c.command = command::CompletionSpec{};
    } else if (word == "font") {
        c.command = command::Font{fontFrom(s)};
    } else if (word == "jsonc") {
        c.command = command::Jsonc{editFrom(s)};
    } else if (word == "toml") {
        c.command = command::Toml{editFrom(s)};
    } else if (word == "index") {
        c.command = command::Index{index_cmd::Build{req(sub(s), "dir")}};
    } else {
        // Reached when the tree has a command without a branch above, so it points to a mismatch
        // in the program and not to a typing mistake.
        throw std::logic_error("unknown command " + word);
    }
    return c;
}

} // namespace quillfen::runtimes
