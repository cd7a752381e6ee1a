/*
 * Feeds whole command lines to the parser and checks the typed records, refusals and help requests
 * that come out. parseLine gives the raw result, and cliOf turns its matches into a Cli that holds
 * one command variant. Two further tests tie suggestions, catalogue and providers together. The
 * last one holds Cli::quick, which reads a few simple lines without the definition, to the
 * parser's own results.
 */
#include <gtest/gtest.h>

#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/providers/Registry.hpp"

using namespace quillfen::runtimes;

namespace {

// Builds the definition afresh and completes it before parsing. The program's path goes in front
// because parse takes a full argument list, while tests pass just the words after it. Errors come
// back in the result for the caller to judge.
cli::ParseResult parseLine(std::vector<std::string> words) {
    auto def = buildCommand();
    cli::complete(def);
    words.insert(words.begin(), "/x/quillfen-runtimes");
    return cli::parse(def, words);
}

// For lines that should parse. The kind check does not stop the test, so after a failure
// fromMatches still runs on whatever matches there are; the printed text tells why the line was
// refused.
Cli cliOf(std::vector<std::string> words) {
    auto r = parseLine(std::move(words));
    EXPECT_EQ(r.kind, cli::ParseResult::Kind::Ok) << r.text;
    return Cli::fromMatches(r.matches);
}

TEST(CommandLine, JsonAnywhere) {
    // The flag is tried at the end, before the subcommand, and between the subcommand and its
    // argument.
    for (auto line : std::vector<std::vector<std::string>>{
             {"install", "node", "--json"}, {"--json", "install", "node"}, {"install", "--json", "node"}}) {
        Cli c = cliOf(line);
        EXPECT_TRUE(c.json);
        auto& install = std::get<command::Install>(c.command);
        EXPECT_EQ(install.tool, "node");
        EXPECT_EQ(install.version, std::nullopt);
    }
    EXPECT_TRUE(cliOf({"xcode", "platforms", "--json"}).json);
    EXPECT_FALSE(cliOf({"list"}).json);
}

TEST(CommandLine, Records) {
    // The parser does not split at the @: the tool stays node@22 and the version stays unset.
    auto install = std::get<command::Install>(cliOf({"install", "node@22"}).command);
    EXPECT_EQ(install.tool, "node@22");
    EXPECT_FALSE(install.version);
    install = std::get<command::Install>(cliOf({"install", "ruby", "3.3.6", "--refresh", "--from", "/a.xip"}).command);
    EXPECT_EQ(install.version, "3.3.6");
    EXPECT_TRUE(install.refresh);
    EXPECT_EQ(install.from, "/a.xip");
    // An empty tool name is accepted at this stage, while an empty value for --from is refused, as
    // Refusals shows.
    EXPECT_EQ(std::get<command::Install>(cliOf({"install", ""}).command).tool, "");
    EXPECT_EQ(std::get<command::Install>(cliOf({"install", "--from=/b", "x"}).command).from, "/b");

    EXPECT_TRUE(std::get<command::Use>(cliOf({"use", "-g", "python", "3.13"}).command).global);
    auto use = std::get<command::Use>(cliOf({"use", "--global", "python", "3.13"}).command);
    EXPECT_TRUE(use.global);
    EXPECT_EQ(use.version, "3.13");
    EXPECT_FALSE(std::get<command::List>(cliOf({"list"}).command).tool);
    EXPECT_FALSE(std::get<command::Relink>(cliOf({"relink"}).command).tool);
    EXPECT_FALSE(std::get<command::Current>(cliOf({"current"}).command).dir);
    // A folder may hold bytes that are not UTF-8 and comes through unchanged; the same byte in a
    // tool name is an error.
    EXPECT_EQ(std::get<command::Current>(cliOf({"current", "\xFF/dir"}).command).dir, "\xFF/dir");
    auto remote = std::get<command::ListRemote>(cliOf({"list-remote", "node", "--all"}).command);
    EXPECT_TRUE(remote.all);
    EXPECT_FALSE(remote.refresh);
}

TEST(CommandLine, ExecSeparator) {
    auto e = std::get<command::Exec>(cliOf({"exec", "--", "node", "--version"}).command);
    EXPECT_TRUE(e.overrides.empty());
    EXPECT_EQ(e.command, (std::vector<std::string>{"node", "--version"}));
    // Words before the first -- are version overrides, and words after it are the command. Only
    // the first one separates: the later -- stays in the command together with the -x behind it.
    e = std::get<command::Exec>(cliOf({"exec", "node@20", "python@3.12", "--", "npm", "test", "--", "-x"}).command);
    EXPECT_EQ(e.overrides, (std::vector<std::string>{"node@20", "python@3.12"}));
    EXPECT_EQ(e.command, (std::vector<std::string>{"npm", "test", "--", "-x"}));
    // Behind the separator --help belongs to the command and does not ask for help.
    e = std::get<command::Exec>(cliOf({"exec", "--", "--help"}).command);
    EXPECT_EQ(e.command, (std::vector<std::string>{"--help"}));
}

TEST(CommandLine, Groups) {
    auto font = std::get<command::Font>(cliOf({"font", "install"}).command);
    EXPECT_EQ(std::get<font_cmd::Install>(font.command).name, "NerdFontsSymbolsOnly");
    auto platform = std::get<command::Xcode>(cliOf({"xcode", "platform", "install", "visionOS", "--xcode", "16.2"}).command);
    // Nested groups give nested variants, so each level needs its own std::get. The reference
    // points into platform and is good only as long as that lives.
    auto& pi = std::get<PlatformInstall>(std::get<xcode_cmd::Platform>(platform.command).command);
    EXPECT_EQ(pi.name, "visionOS");
    EXPECT_EQ(pi.xcode, "16.2");
    EXPECT_TRUE(std::holds_alternative<SessionSet>(
        std::get<xcode_cmd::Session>(std::get<command::Xcode>(cliOf({"xcode", "session", "set"}).command).command).command));
    auto jsonc = std::get<command::Jsonc>(cliOf({"jsonc", "get", "f.json", "k"}).command);
    auto toml = std::get<command::Toml>(cliOf({"toml", "get", "f.json", "k"}).command);
    // Both groups use the same record type for get, so their fields compare directly.
    EXPECT_EQ(std::get<edit_cmd::Get>(jsonc.command).key, std::get<edit_cmd::Get>(toml.command).key);
    auto set = std::get<command::Jsonc>(cliOf({"jsonc", "set", "f", "k", ""}).command);
    EXPECT_EQ(std::get<edit_cmd::Set>(set.command).value, "");
    EXPECT_EQ(std::get<index_cmd::Build>(std::get<command::Index>(cliOf({"index", "build", "out"}).command).command).dir,
              "out");
}

TEST(CommandLine, Refusals) {
    // The message is what follows "error: " at the start of the output. Where a required argument
    // is missing it runs on to a second line that names the argument.
    struct Case {
        std::vector<std::string> line;
        const char* message;
    } cases[] = {
        {{"--json"}, "'quillfen-runtimes' requires a subcommand but one was not provided"},
        {{"exec", "node", "--version"}, "unexpected argument '--version' found"},
        {{"exec", "node"}, "the following required arguments were not provided:\n  <COMMAND>..."},
        {{"current", ""}, "a value is required for '[DIR]' but none was supplied"},
        {{"install", "x", "--from", ""}, "a value is required for '--from <PATH>' but none was supplied"},
        {{"install", "x", "--from"}, "a value is required for '--from <PATH>' but none was supplied"},
        {{"install", "\xFF"}, "invalid UTF-8 was detected in one or more arguments"},
        {{"install"}, "the following required arguments were not provided:\n  <TOOL>"},
        {{"install", "a", "b", "c"}, "unexpected argument 'c' found"},
        {{"install", "node", "--refresh=yes"}, "unexpected value 'yes' for '--refresh' found; no more were expected"},
        {{"bogus"}, "unrecognized subcommand 'bogus'"},
        {{"list", "--disclaim", "/bin/ls"}, "unexpected argument '--disclaim' found"},
        {{"font", "uninstall"}, "the following required arguments were not provided:\n  <NAME>"},
        {{"jsonc", "set", "f", "k"}, "the following required arguments were not provided:\n  <JSON>"},
        {{"list", "--version"}, "unexpected argument '--version' found"},
    };
    for (const auto& c : cases) {
        auto r = parseLine(c.line);
        EXPECT_EQ(r.kind, cli::ParseResult::Kind::Error) << c.line.front();
        EXPECT_EQ(r.status, 2);
        // Errors stay off standard output, so a caller that reads results from there gets no stray
        // text.
        EXPECT_FALSE(r.toStdout);
        // A backward search from position 0 can match only at the start, so this tests for a
        // prefix and leaves the rest of the text free.
        EXPECT_EQ(r.text.rfind(std::string("error: ") + c.message + "\n", 0), 0u) << r.text;
        EXPECT_NE(r.text.find("\n\nUsage: quillfen-runtimes"), std::string::npos) << r.text;
    }
}

TEST(CommandLine, HelpAndVersionRequests) {
    // Help that was asked for is a success: status 0, on standard output, even though the line is
    // otherwise complete.
    auto help = parseLine({"install", "node", "-h"});
    EXPECT_EQ(help.kind, cli::ParseResult::Kind::Help);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.toStdout);
    auto afterDashes = parseLine({"exec", "--", "x", "--help"});
    EXPECT_EQ(afterDashes.kind, cli::ParseResult::Kind::Ok);
    auto version = parseLine({"--version"});
    EXPECT_EQ(version.kind, cli::ParseResult::Kind::Version);
    EXPECT_EQ(version.text, "quillfen-runtimes 0.1.0\n");
    // A bare call shows help too, but as a mistake, with status 2 and not on standard output. A
    // line with --json alone is an error instead.
    auto none = parseLine({});
    EXPECT_EQ(none.kind, cli::ParseResult::Kind::Help);
    EXPECT_EQ(none.status, 2);
    EXPECT_FALSE(none.toStdout);
    auto group = parseLine({"xcode", "platform"});
    EXPECT_EQ(group.kind, cli::ParseResult::Kind::Help);
    EXPECT_EQ(group.status, 2);
    EXPECT_NE(group.text.find("Usage: quillfen-runtimes xcode platform <COMMAND>"), std::string::npos);
}

TEST(CommandLine, ToolSuggestionsFollowTheCatalogue) {
    auto def = buildCommand();
    const auto* install = def.find("install");
    ASSERT_NE(install, nullptr);
    const auto& tool = install->args.front();
    // Stops the test on a wrong count, because the loop below indexes up to 14.
    ASSERT_EQ(tool.suggestions.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(tool.suggestions[i].name, catalogue::toolTable()[i].name);
    }
    EXPECT_TRUE(install->args[1].hidePossibleValues);
    EXPECT_EQ(install->args[1].suggestions.size(), 2u);
}

TEST(ToolTable, LookupsAndConstants) {
    std::vector<std::string> names;
    for (const auto& info : catalogue::toolTable()) {
        names.emplace_back(info.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"node", "go", "java", "python", "ruby", "bun", "deno", "zig", "erlang",
                                               "elixir", "gleam", "dotnet", "dart", "julia", "xcode"}));
    // Aliases resolve through providerFor but not through catalogue::toolInfo, which finds node
    // and gives null for nodejs further down.
    EXPECT_EQ(providers::providerFor("nodejs").name(), "node");
    EXPECT_EQ(providers::providerFor("golang").name(), "go");
    EXPECT_EQ(providers::providerFor("dotnet-core").name(), "dotnet");
    // Matching is exact: a capital letter, a trailing space or an extra character makes the name
    // unknown.
    for (const char* bad : {"Node", "node ", "nodejs2"}) {
        try {
            providers::providerFor(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.longText(), std::string("unknown tool ") + bad +
                                        " (known: node, go, java, python, ruby, bun, deno, zig, erlang, elixir, gleam, "
                                        "dotnet, dart, julia, xcode)");
        }
    }
    EXPECT_NE(catalogue::toolInfo("node"), nullptr);
    EXPECT_EQ(catalogue::toolInfo("nodejs"), nullptr);
    for (const auto& info : catalogue::toolTable()) {
        const Provider& p = providers::providerFor(info.name);
        // Each provider serves the catalogue's own record; exec reads the record alone.
        EXPECT_EQ(&p.info(), &info) << info.name;
        // xcode has no folder here and deno has a second one; every other tool has just bin.
        const auto& dirs = info.binDirs;
        if (info.name == "xcode") {
            EXPECT_TRUE(dirs.empty());
        } else if (info.name == "deno") {
            EXPECT_EQ(dirs, (std::vector<std::string_view>{"bin", ".deno/bin"}));
        } else {
            EXPECT_EQ(dirs, (std::vector<std::string_view>{"bin"}));
        }
    }
    EXPECT_EQ(providers::providerFor("erlang").info().probe.args.size(), 5u);
    EXPECT_TRUE(catalogue::toolInfo("python")->fromIndex);
    EXPECT_FALSE(catalogue::toolInfo("node")->fromIndex);
}

} // namespace

// The lines read without the definition tree give what the parser gives; any other
// line is left to the parser.
TEST(CommandLine, QuickLinesReadAsTheParserReadsThem) {
    // Quick reading takes a lone current, and exec directly followed by -- and a command. What
    // stands behind that first -- is kept as it is: flags, a second --, an empty word, even the
    // names of subcommands.
    const std::vector<std::vector<std::string>> quickLines{
        {"current"},
        {"exec", "--", "/bin/true"},
        {"exec", "--", "node", "--version", "-g", "--json"},
        {"exec", "--", "--", "x"},
        {"exec", "--", ""},
        {"exec", "--", "current", "exec"},
    };
    for (const auto& line : quickLines) {
        std::vector<std::string> args = line;
        args.insert(args.begin(), "/x/quillfen-runtimes");
        std::optional<Cli> quick = Cli::quick(args);
        // This has to stop the test, since quick is dereferenced below.
        ASSERT_TRUE(quick.has_value()) << line.back();
        Cli parsed = cliOf(line);
        EXPECT_EQ(quick->json, parsed.json);
        // Both variants must hold the same command before std::get is used on them, because a
        // mismatch would throw.
        ASSERT_EQ(quick->command.index(), parsed.command.index()) << line.back();
        if (auto* exec = std::get_if<command::Exec>(&parsed.command)) {
            EXPECT_EQ(std::get<command::Exec>(quick->command).command, exec->command);
            EXPECT_EQ(std::get<command::Exec>(quick->command).overrides, exec->overrides);
        } else {
            EXPECT_FALSE(std::get<command::Current>(parsed.command).dir.has_value());
            EXPECT_FALSE(std::get<command::Current>(quick->command).dir.has_value());
        }
    }
    // Being left to the parser does not mean being refused: list is a good line, and an empty one
    // gives help. An extra flag, an override before --, a byte that is not UTF-8 or a capital
    // letter is enough to turn the quick reading down.
    const std::vector<std::vector<std::string>> parserLines{
        {},
        {"current", "--json"},
        {"--json", "current"},
        {"current", "--dir", "/tmp"},
        {"current", "extra"},
        {"current", "--help"},
        {"exec", "--"},
        {"exec", "node@22", "--", "node"},
        {"exec", "/bin/true"},
        {"--json", "exec", "--", "/bin/true"},
        {"exec", "--", "\xff"},
        {"Current"},
        {"list"},
    };
    for (const auto& line : parserLines) {
        std::vector<std::string> args = line;
        args.insert(args.begin(), "/x/quillfen-runtimes");
        EXPECT_FALSE(Cli::quick(args).has_value()) << (line.empty() ? "" : line.front());
    }
}
