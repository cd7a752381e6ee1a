// The specs the bundle ships, and the tool completing from them as a user would run it:
// no --specs, no QUILLFEN_SPECS.

#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/SpecCorpus.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <unistd.h>

using namespace quillfen::tool::test;
using namespace quillfen::completion;
using nlohmann::json;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;

namespace {

const fs::path sourceRoot = QUILLFEN_SOURCE_DIR;
const fs::path bundleSpecs = fs::path(QUILLFEN_BIN_DIR).parent_path() / "Resources/specs";
const fs::path buildDir = fs::path(QUILLFEN_BIN_DIR).parent_path().parent_path().parent_path();

// What a spec holds, counted the same way in its JSON and in what the reader made of it,
// so that anything dropped as unreadable shows.
struct Counts {
    size_t subcommands = 0, options = 0, args = 0, suggestions = 0, generators = 0, paths = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{subcommands " << c.subcommands << ", options " << c.options << ", args " << c.args
              << ", suggestions " << c.suggestions << ", generators " << c.generators << ", paths " << c.paths << "}";
}

// A list key read as one element or an array of them.
std::vector<json> elements(const json& object, const char* key) {
    if (!object.contains(key)) {
        return {};
    }
    const json& value = object[key];
    return value.is_array() ? std::vector<json>(value.begin(), value.end()) : std::vector<json>{value};
}

void countArgJson(const json& arg, Counts& c) {
    ++c.args;
    c.suggestions += elements(arg, "suggestions").size();
    c.generators += elements(arg, "generators").size();
    c.paths += arg.contains("template") ? 1 : 0;
}

void countJson(const json& command, Counts& c) {
    for (const auto& sub : elements(command, "subcommands")) {
        ++c.subcommands;
        countJson(sub, c);
    }
    for (const auto& option : elements(command, "options")) {
        ++c.options;
        for (const auto& arg : elements(option, "args")) {
            countArgJson(arg, c);
        }
    }
    for (const auto& arg : elements(command, "args")) {
        countArgJson(arg, c);
    }
}

void countArg(const Arg& arg, Counts& c) {
    ++c.args;
    c.suggestions += arg.suggestions.size();
    c.generators += arg.generators.size();
    c.paths += arg.paths ? 1 : 0;
}

void countSpec(const Subcommand& command, Counts& c) {
    for (const auto& sub : command.subcommands) {
        ++c.subcommands;
        countSpec(sub, c);
    }
    for (const auto& option : command.options) {
        ++c.options;
        for (const auto& arg : option.args) {
            countArg(arg, c);
        }
    }
    for (const auto& arg : command.args) {
        countArg(arg, c);
    }
}

std::vector<std::string> environment(const quillfen::testing::TempHome& home) {
    const auto own = home.environment();
    auto env = quillfen::platform::Subprocess::currentEnvironment();
    std::erase_if(env, [&](const std::string& e) {
        const std::string name = e.substr(0, e.find('='));
        return name == "QUILLFEN_SPECS" || own.contains(name);
    });
    for (const auto& [name, value] : own) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// Every piece of the text that begins with `start` and runs on while `inside` holds.
std::vector<std::string> pieces(const std::string& text, const std::string& start,
                                const std::function<bool(char)>& inside) {
    std::vector<std::string> out;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        size_t end = at + start.size();
        while (end < text.size() && inside(text[end])) {
            ++end;
        }
        out.push_back(text.substr(at, end - at));
    }
    return out;
}

quillfen::platform::SubprocessResult run(const std::vector<std::string>& argv, const fs::path& folder,
                                         const std::vector<std::string>& env) {
    quillfen::platform::SubprocessOptions options;
    options.argv = argv;
    options.workingDirectory = folder;
    options.environment = env;
    options.deadline = std::chrono::seconds(300);
    return quillfen::platform::Subprocess::run(options);
}

void git(const fs::path& folder, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{"git", "-c", "user.name=Q", "-c", "user.email=q@example.invalid"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv, folder, env);
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
}

// A git repository with two branches, a makefile, a package.json and ssh hosts.
struct Project {
    quillfen::testing::TempHome home;
    fs::path folder = home.root() / "project";
    std::vector<std::string> env = environment(home);

    Project() {
        writeFile(folder / "Makefile", "build:\n\ttrue\ntest: build\n\ttrue\n");
        writeFile(folder / "package.json", R"({"scripts": {"lint": "eslint .", "start": "node ."}})");
        writeFile(home.home() / ".ssh/config", "Host alpha\n  HostName alpha.example.invalid\nHost beta\n");
        git(folder, {"init", "-q", "-b", "main"}, env);
        git(folder, {"add", "."}, env);
        git(folder, {"commit", "-q", "-m", "first"}, env);
        git(folder, {"branch", "feature-x"}, env);
    }

    std::string complete(const std::string& line) const {
        auto r = run({toolPath(), "complete", line}, folder, env);
        EXPECT_EQ(r.exitCode, 0) << line << ": " << r.stderrData;
        return r.stdoutData;
    }
};

bool hasLine(const std::string& out, const std::string& start) {
    return ("\n" + out).find("\n" + start) != std::string::npos;
}

} // namespace

TEST(ShippedSpecs, EveryFileReadsWhole) {
    const auto names = SpecCorpus::specNames(sourceRoot / "specs");
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        const std::string text = readFile(sourceRoot / "specs" / (name + ".json"));
        const auto spec = parseSpec(text);
        ASSERT_TRUE(spec) << name;
        Counts inJson, read;
        countJson(json::parse(text), inJson);
        countSpec(*spec, read);
        EXPECT_EQ(read, inJson) << name;
        EXPECT_TRUE(spec->info.names == std::vector<std::string>{name}) << name;
        // Written back compact, it reads back equal.
        EXPECT_EQ(parseSpec(encodeSpec(*spec)), spec) << name;
    }
}

TEST(ShippedSpecs, TheBundleIndexListsExactlyTheFilesPresent) {
    const json index = json::parse(readFile(bundleSpecs / "index.json"));
    std::set<std::string> listed;
    for (const auto& name : index["completions"]) {
        listed.insert(name.get<std::string>());
    }
    const auto present = SpecCorpus::specNames(bundleSpecs);
    EXPECT_EQ(listed, std::set<std::string>(present.begin(), present.end()));
    auto expected = SpecCorpus::specNames(sourceRoot / "specs");
    expected.insert(expected.end(), {"quillfen", "quillfen-runtimes"});
    EXPECT_EQ(listed, std::set<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(index["descriptions"]["git"], "The stupid content tracker");
    SpecStore store(bundleSpecs);
    for (const auto& name : present) {
        EXPECT_TRUE(store.spec(name)) << name;
    }
}

// The golden follows the command tree and the installer's spec; after changing either:
// build/Quillfen.app/Contents/MacOS/quillfen spec > quillfen/tests/fixtures/spec/quillfen.json
TEST(ShippedSpecs, ToolSpecIsTheGoldenAndTheBundlesCopy) {
    auto r = runTool({"spec"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_EQ(r.stdoutData, readFile(sourceRoot / "quillfen/tests/fixtures/spec/quillfen.json"));
    EXPECT_EQ(r.stdoutData, readFile(bundleSpecs / "quillfen.json"));
    EXPECT_EQ(r.stderrData, "");
}

TEST(ShippedSpecs, CompletesFromTheBundleWithNoSetUp) {
    Project p;
    const auto checkout = p.complete("git checkout ");
    EXPECT_TRUE(hasLine(checkout, "arg\tmain  Current branch")) << checkout;
    EXPECT_TRUE(hasLine(checkout, "arg\tfeature-x  Branch")) << checkout;
    for (const auto& [line, expected] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"make ", {"\tbuild", "\ttest"}},
             {"sudo make ", {"\tbuild", "\ttest"}},
             {"npm run ", {"\tlint", "\tstart"}},
             {"ssh ", {"\talpha", "\tbeta"}},
             {"quillfen ins", {"subcommand\tinstall  Install the shell integration"}},
             {"quillfen runtime ", {"subcommand\tmigrate"}},
             {"ls --col", {"option\t--color"}},
         }) {
        const auto out = p.complete(line);
        for (const auto& item : expected) {
            EXPECT_NE(out.find(item), std::string::npos) << line << " -> " << out;
        }
    }
}

TEST(ShippedSpecs, EveryScriptNamedInTextsExists) {
    std::set<std::string> named;
    for (const auto& file : {sourceRoot / "README.md", sourceRoot / "quillfen/CompleteCommand.cpp",
                             sourceRoot / "cli-commands/CommandTree.cpp"}) {
        for (const auto& name : pieces(readFile(file), "scripts/", [](char c) { return std::islower(c) || c == '-'; })) {
            named.insert(name);
        }
    }
    EXPECT_TRUE(named.contains("scripts/fetch-specs"));
    for (const auto& name : named) {
        EXPECT_EQ(::access((sourceRoot / name).c_str(), X_OK), 0) << name;
    }
}

// The completion lines of the README's run section, run as written (the build folder
// is this one, so nothing but the missing parts is built).
TEST(ShippedSpecs, ReadmeRunSectionWorksAsWritten) {
    Project p;
    const std::string readme = readFile(sourceRoot / "README.md");
    const size_t start = readme.find("## Run");
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    // Each "scripts/run quillfen complete" line with its quoted word, and the variable
    // set in front of it when there is one.
    std::vector<std::string> commands;
    const std::string word = "scripts/run quillfen complete \"";
    for (size_t at = section.find(word); at != std::string::npos; at = section.find(word, at + 1)) {
        const size_t end = section.find('"', at + word.size()) + 1;
        size_t begin = at;
        const size_t lineStart = section.find_last_of("\n`", at) + 1;
        if (section.compare(lineStart, 15, "QUILLFEN_SPECS=") == 0) {
            begin = lineStart;
        }
        commands.push_back(section.substr(begin, end - begin));
    }
    ASSERT_GE(commands.size(), 3u);
    auto env = p.env;
    env.push_back("QUILLFEN_BUILD_DIR=" + buildDir.string());
    for (const auto& c : commands) {
        // Relative paths in a line are the checkout's; the rest runs inside the repository.
        const bool fromCheckout = c.starts_with("QUILLFEN_SPECS=");
        const std::string line = fromCheckout ? c : shellQuoted((sourceRoot / "scripts/run").string()) + c.substr(11);
        auto r = run({"bash", "-c", line}, fromCheckout ? sourceRoot : p.folder, env);
        EXPECT_EQ(r.exitCode, 0) << c << ": " << r.stderrData;
        EXPECT_NE(r.stdoutData, "") << c;
        if (c.ends_with("\"git checkout \"")) {
            EXPECT_TRUE(hasLine(r.stdoutData, "arg\tfeature-x  Branch")) << r.stdoutData;
        }
    }
}

// Every command line of the README's code blocks, run in order in one temporary home as
// a user would type them (the build folder is this one, so nothing but the missing parts
// is built): the install puts the bundle under that home, and the bare `quillfen` of the
// lines after it is the command link the installed tool made. Lines that need a display,
// the network, a terminal or the running app are left out, each by a rule that must
// still match a line.
TEST(Readme, EveryCommandLineRunsAsWritten) {
    struct Skip {
        const char* needle;
        const char* why;
        int matched = 0;
    };
    std::vector<Skip> skips{
        {"scripts/test", "the test command runs these tests"},
        {"MacOS/Quillfen", "the app needs a display"},
        {"pkill ", "it would end every running app"},
        {"app.open-at-login", "the running app keeps its login item"},
    };
    const std::string readme = readFile(sourceRoot / "README.md");
    std::vector<std::string> lines;
    bool inBlock = false;
    for (size_t at = 0; at < readme.size();) {
        const size_t end = std::min(readme.find('\n', at), readme.size());
        const std::string line = readme.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("```")) {
            inBlock = !inBlock;
        } else if (inBlock && !line.empty() && !line.starts_with("#")) {
            lines.push_back(line);
        }
    }
    ASSERT_FALSE(inBlock) << "a code block is left open";

    Project p;
    auto env = p.env;
    std::erase_if(env, [](const std::string& e) {
        return e.starts_with("DISPLAY=") || e.starts_with("WAYLAND_DISPLAY=") || e.starts_with("PATH=") ||
               e.starts_with("QUILLFEN_BUILD_DIR=");
    });
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + (p.home.config() / "quillfen/shell/bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back("QUILLFEN_BUILD_DIR=" + buildDir.string());
    size_t ran = 0;
    for (const auto& line : lines) {
        auto skip = std::find_if(skips.begin(), skips.end(),
                                 [&](const Skip& s) { return line.find(s.needle) != std::string::npos; });
        if (skip != skips.end()) {
            ++skip->matched;
            continue;
        }
        // The checkout's scripts, run from inside the repository.
        const std::string command =
            line.starts_with("scripts/") ? shellQuoted((sourceRoot / "scripts").string()) + line.substr(7) : line;
        auto r = run({"bash", "-c", command}, p.folder, env);
        EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.stdoutData << r.stderrData;
        ++ran;
    }
    for (const auto& s : skips) {
        EXPECT_GT(s.matched, 0) << "no README line is left out because " << s.why << " (" << s.needle << ")";
    }
    EXPECT_GE(ran, 10u);
    EXPECT_TRUE(fs::exists(p.home.home() / ".local/opt/Quillfen.app/Contents/MacOS/quillfen")) << "scripts/install ran";
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.home.config() / "quillfen/shell/bin/quillfen")))
        << "quillfen uninstall --all ran";
}
