#include <gtest/gtest.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>

#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/tests/FakeInstall.hpp"
#include "runtimes/tests/e2e/Program.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

class StoreCommands : public ::testing::Test {
protected:
    TempHome home;
    fs::path root = home.root() / "store";
    fs::path project = home.root() / "project";

    void SetUp() override {
        home.setEnv("QUILLFEN_RUNTIMES", root.string());
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        for (auto tool : {"NODE", "PYTHON", "GO", "JAVA"}) {
            home.setEnv(std::string("QUILLFEN_") + tool + "_VERSION", std::nullopt);
        }
        fs::create_directories(project / "sub");
    }

    Outcome in(const fs::path& cwd, std::vector<std::string> args,
               const std::map<std::string, std::optional<std::string>>& env = {}) {
        return run(std::move(args), env, cwd);
    }

    std::string link(const std::string& tool, const std::string& name) {
        std::error_code ec;
        auto target = fs::read_symlink(root / tool / name, ec);
        return ec ? "<none>" : target.string();
    }
};

TEST_F(StoreCommands, UseWritesPinsAndTellsWhatIsMissing) {
    auto o = in(project, {"use", "node", "22"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(readFile(project / ".tool-versions"), "node 22\n");
    EXPECT_EQ(o.err, "node 22 is not installed: quillfen runtime install node 22\nnode 22 written to " +
                         (project / ".tool-versions").string() + "\n");

    fakeInstall(root, "node", "22.11.0");
    o = in(project, {"use", "nodejs@20"});
    EXPECT_EQ(readFile(project / ".tool-versions"), "node 20\n");
    o = in(project, {"use", "node", "v22"});
    EXPECT_EQ(o.err, "node 22 written to " + (project / ".tool-versions").string() + "\n");

    o = in(project, {"--json", "use", "node"});
    EXPECT_EQ(readFile(project / ".tool-versions"), "node latest\n");
    EXPECT_EQ(o.out, "{\"event\":\"info\",\"message\":\"node latest written to " + (project / ".tool-versions").string() +
                         "\"}\n");

    o = in(project, {"use", "node", "22 beta"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "quillfen-runtimes: 22 beta is not a version\n");
    o = in(project, {"use", "nodes", "22"});
    EXPECT_EQ(o.err.rfind("quillfen-runtimes: unknown tool nodes (known: node, go, java,", 0), 0u);

    fs::remove(project / ".tool-versions");
    fs::create_symlink(home.root() / "elsewhere", project / ".tool-versions");
    o = in(project, {"use", "node", "22"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "quillfen-runtimes: " + (project / ".tool-versions").string() +
                         " is a symlink; not writing through it\n");
}

TEST_F(StoreCommands, UseGlobalMovesTheDefaultLink) {
    fakeInstall(root, "python", "3.12.4");
    fakeInstall(root, "python", "3.13.1");
    auto o = in(project, {"use", "-g", "python", "3.12"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(readFile(pins::globalPinsPath(testkit::userPaths())), "python 3.12\n");
    EXPECT_EQ(link("python", "default"), "./3.12.4");
    EXPECT_EQ(o.err, "python 3.12 written to " + pins::globalPinsPath(testkit::userPaths()).string() + "\n");
    in(project, {"use", "--global", "python", "3.13"});
    EXPECT_EQ(link("python", "default"), "./3.13.1");
    in(project, {"use", "-g", "python", "system"});
    EXPECT_EQ(readFile(pins::globalPinsPath(testkit::userPaths())), "python system\n");
    EXPECT_EQ(link("python", "default"), "<none>");
}

// The default `use -g` writes is the one the listing marks and `current` falls back to,
// wherever XDG_CONFIG_HOME puts it; a relative or empty value counts as unset for each.
TEST_F(StoreCommands, TheGlobalDefaultIsReadWhereUseWroteIt) {
    const fs::path node = fs::canonical(fakeInstall(root, "node", "22.11.0"));
    const fs::path underHome = home.home() / ".config/quillfen/tool-versions";
    struct Case {
        const char* name;
        std::optional<std::string> config;
        fs::path file;
    } cases[] = {
        {"unset", std::nullopt, underHome},
        {"absolute", (home.root() / "conf").string(), home.root() / "conf/quillfen/tool-versions"},
        {"relative", "conf", underHome},
        {"empty", "", underHome},
    };
    for (const auto& c : cases) {
        const std::map<std::string, std::optional<std::string>> env{{"XDG_CONFIG_HOME", c.config}};
        auto used = in(project, {"use", "-g", "node", "22"}, env);
        EXPECT_EQ(used.exitCode, 0) << c.name << ": " << used.err;
        EXPECT_EQ(used.err, "node 22 written to " + c.file.string() + "\n") << c.name;
        auto listed = nlohmann::json::parse(in(project, {"--json", "list", "node"}, env).out);
        ASSERT_EQ(listed["node"].size(), 1u) << c.name;
        EXPECT_EQ(listed["node"][0]["default"], true) << c.name;
        EXPECT_EQ(in(project, {"current"}, env).out,
                  "node 22  " + node.string() + "  (" + c.file.string() + ")\n")
            << c.name;
        fs::remove(c.file);
        EXPECT_EQ(nlohmann::json::parse(in(project, {"--json", "list", "node"}, env).out)["node"][0]["default"], false)
            << c.name;
    }
}

TEST_F(StoreCommands, CurrentInTextAndJson) {
    auto empty = in(project / "sub", {"current"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "no version is pinned here, above or globally (.tool-versions and the tools' own pin files)\n");
    EXPECT_EQ(in(project / "sub", {"--json", "current"}).out, "[]\n");

    fs::path node = fakeInstall(root, "node", "22.11.0");
    writeFile(project / ".tool-versions", "node 22\npython 3.13\nruby system\n");
    auto text = in(project / "sub", {"current"});
    std::string source = (project / ".tool-versions").string();
    EXPECT_EQ(text.out, "node 22  " + fs::canonical(node).string() + "  (" + source + ")\n" +
                            "python 3.13  not installed  (" + source + ")\n" + "ruby system  system  (" + source + ")\n");
    auto json = nlohmann::json::parse(in(project / "sub", {"current", "--json"}).out);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0], (nlohmann::json{{"path", fs::canonical(node).string()},
                                       {"request", "22"},
                                       {"source", source},
                                       {"tool", "node"}}));
    EXPECT_TRUE(json[1]["path"].is_null());
    EXPECT_TRUE(json[2]["path"].is_null());

    // A folder given on the command line, and an environment override.
    auto other = in(home.root(), {"current", "project/sub"}, {{"QUILLFEN_PYTHON_VERSION", "3.12"}});
    EXPECT_NE(other.out.find("python 3.12  not installed  (env)\n"), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("(project/.tool-versions)"), std::string::npos) << other.out;
}

TEST_F(StoreCommands, JsonPathsThatAreNotUtf8UseReplacementCharacters) {
    fs::path odd = home.root() / "pr\xFFj";
    writeFile(odd / ".tool-versions", "go 1.22\n");
    auto o = in(odd, {"--json", "current"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    auto json = nlohmann::json::parse(o.out);
    EXPECT_EQ(json[0]["source"], (home.root() / "pr\xEF\xBF\xBDj" / ".tool-versions").string());
}

TEST_F(StoreCommands, WhereResolvesNamesAndLinks) {
    fs::path v1 = fakeInstall(root, "node", "22.1.0");
    fs::path v2 = fakeInstall(root, "node", "22.11.0");
    EXPECT_EQ(in(project, {"where", "node"}).out, fs::canonical(v2).string() + "\n");
    EXPECT_EQ(in(project, {"where", "node@22.1"}).out, fs::canonical(v1).string() + "\n");
    EXPECT_EQ(in(project, {"--json", "where", "node", "22"}).out, fs::canonical(v2).string() + "\n");
    auto missing = in(project, {"where", "node", "23"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "quillfen-runtimes: node 23 is not installed\n");
    auto json = in(project, {"--json", "where", "node", "23"});
    EXPECT_EQ(json.out, "{\"event\":\"error\",\"message\":\"node 23 is not installed\"}\n");
    EXPECT_EQ(json.err, "quillfen-runtimes: node 23 is not installed\n");
}

TEST_F(StoreCommands, ExecPutsPinnedVersionsFirstAndCleansPath) {
    fs::path v20 = fakeInstall(root, "node", "20.0.0");
    fs::path v22 = fakeInstall(root, "node", "22.0.0");
    fs::path go = fakeInstall(root, "go", "1.22.0");
    writeFile(project / ".tool-versions", "node 22\n");
    std::string sibling = root.string() + "-other/bin";
    std::string path = (v20 / "bin").string() + ":" + root.string() + ":" + sibling + "::/usr/bin:/bin";
    std::map<std::string, std::optional<std::string>> env = {{"PATH", path}};

    auto o = in(project / "sub", {"exec", "--", "node", "-v"}, env);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "node 22.0.0 -v\n");
    EXPECT_EQ(in(project, {"exec", "node@20", "node@22", "--", "node", "-v"}, env).out, "node 20.0.0 -v\n");

    auto shown = in(project, {"exec", "golang@1.22", "--", "/bin/sh", "-c", "echo \"$PATH|$GOROOT\""}, env);
    std::string canonical22 = fs::canonical(v22).string();
    std::string canonicalGo = fs::canonical(go).string();
    EXPECT_EQ(shown.out, canonical22 + "/bin:" + canonicalGo + "/bin:" + sibling + ":/usr/bin:/bin|" + canonicalGo + "\n");

    auto system = in(project, {"exec", "node@system", "--", "/bin/sh", "-c", "echo \"$PATH\""}, env);
    EXPECT_EQ(system.out, sibling + ":/usr/bin:/bin\n");

    writeFile(project / ".tool-versions", "node 99\n");
    auto missing = in(project, {"exec", "--", "/bin/echo", "ran"}, env);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "quillfen-runtimes: node 99 is not installed: quillfen runtime install node 99\n");

    auto bad = in(project, {"exec", "node@22 beta", "--", "node"}, env);
    EXPECT_EQ(bad.err, "quillfen-runtimes: 22 beta is not a version\n");
    auto noProgram = in(project, {"exec", "node@20", "--", "no-such-program-here"}, env);
    EXPECT_EQ(noProgram.exitCode, 1);
    EXPECT_EQ(noProgram.err, "quillfen-runtimes: running no-such-program-here: No such file or directory (os error 2)\n");
}

TEST_F(StoreCommands, ExecNeverRunsAProgramPlantedInTheCurrentFolder) {
    writeExecutable(project / "ls", "#!/bin/sh\necho planted\n");
    size_t size = ::confstr(_CS_PATH, nullptr, 0);
    std::string fallback(size, '\0');
    ::confstr(_CS_PATH, fallback.data(), size);
    fallback.resize(size - 1);
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::string handedOn;
    } cases[] = {
        {"one entry not UTF-8", "/usr/bin:/bin:/opt/caf\xE9", "/usr/bin:/bin"},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
    };
    for (const auto& c : cases) {
        auto ran = in(project, {"exec", "--", "ls", "-d", "/"}, {{"PATH", c.path}});
        EXPECT_EQ(ran.exitCode, 0) << c.name << ": " << ran.err;
        EXPECT_EQ(ran.out, "/\n") << c.name;
        auto shown = in(project, {"exec", "--", "/bin/sh", "-c", "echo \"$PATH\""}, {{"PATH", c.path}});
        EXPECT_EQ(shown.out, c.handedOn + "\n") << c.name;
    }
    // Empty entries never stand for the current folder, not even when nothing else is found.
    auto missing = in(project, {"exec", "--", "ls"}, {{"PATH", "/nonexistent::"}});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "quillfen-runtimes: running ls: No such file or directory (os error 2)\n");
}

TEST_F(StoreCommands, ListRepairsBrokenInstalls) {
    auto nothing = in(project, {"list"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err, "no version of any tool is installed\n");
    EXPECT_EQ(in(project, {"list", "node"}).err, "no version of node is installed\n");
    auto none = in(project, {"--json", "list"});
    EXPECT_EQ(none.err, "");
    auto all = nlohmann::json::parse(none.out);
    EXPECT_EQ(all.size(), 15u);
    for (const auto& [tool, versions] : all.items()) {
        EXPECT_TRUE(versions.empty()) << tool;
    }

    writeFile(pins::globalPinsPath(testkit::userPaths()), "node 22\n");
    fakeInstall(root, "node", "22.1.0");
    fs::path newest = fakeInstall(root, "node", "22.11.0", {"lts-jod"});
    EXPECT_EQ(in(project, {"list"}).out, "node 22.1.0\nnode 22.11.0 (default)\n");
    auto json = nlohmann::json::parse(in(project, {"list", "nodejs", "--json"}).out);
    EXPECT_EQ(json.size(), 1u);
    EXPECT_EQ(json["node"][1], (nlohmann::json{{"aliases", {"lts-jod"}},
                                               {"default", true},
                                               {"path", newest.string()},
                                               {"verified", {"sha256 " + std::string(64, 'a') + " matches the test listing"}},
                                               {"version", "22.11.0"}}));

    fs::remove(newest / "bin" / "node");
    {
        // While another process holds the lock the broken version is hidden but stays.
        int fd = ::open((root / "node" / ".lock").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        auto held = in(project, {"list", "node"});
        ::close(fd);
        EXPECT_EQ(held.out, "node 22.1.0\n");
        EXPECT_EQ(held.err, "");
        EXPECT_TRUE(fs::exists(newest));
    }
    auto repaired = in(project, {"list", "node"});
    EXPECT_EQ(repaired.out, "node 22.1.0 (default)\n");
    EXPECT_FALSE(fs::exists(newest));
    EXPECT_EQ(link("node", "latest"), "./22.1.0");
    EXPECT_EQ(link("node", "lts-jod"), "<none>");
}

TEST_F(StoreCommands, UninstallMessages) {
    fakeInstall(root, "node", "22.1.0");
    fakeInstall(root, "node", "22.11.0");
    fakeInstall(root, "node", "24.0.0-rc.1");
    auto several = in(project, {"uninstall", "node", "22"});
    EXPECT_EQ(several.exitCode, 1);
    EXPECT_EQ(several.err, "quillfen-runtimes: 22 matches 2 installed versions of node (22.1.0, 22.11.0); name one\n");
    EXPECT_EQ(in(project, {"uninstall", "node"}).err, "quillfen-runtimes: no installed node matches latest\n");
    EXPECT_EQ(in(project, {"uninstall", "node", "24"}).err, "quillfen-runtimes: no installed node matches 24\n");
    auto rc = in(project, {"uninstall", "node@24.0.0-rc.1"});
    EXPECT_EQ(rc.exitCode, 0) << rc.err;
    EXPECT_EQ(rc.err, "removed node 24.0.0-rc.1\n");
    auto one = in(project, {"--json", "uninstall", "node", "22.1"});
    EXPECT_EQ(one.out, "{\"event\":\"info\",\"message\":\"removed node 22.1.0\"}\n");
    EXPECT_EQ(link("node", "22"), "./22.11.0");
    EXPECT_EQ(link("node", "22.1"), "<none>");
    EXPECT_FALSE(fs::exists(root / "node" / "22.1.0"));
}

TEST_F(StoreCommands, RelinkAndPaths) {
    fakeInstall(root, "node", "22.11.0");
    fs::remove(root / "node" / "latest");
    auto o = in(project, {"relink"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(link("node", "latest"), "./22.11.0");
    EXPECT_TRUE(fs::is_regular_file(root / "node" / ".lock"));
    for (const auto& info : catalogue::toolTable()) {
        if (info.name != "node") {
            EXPECT_FALSE(fs::exists(root / info.name)) << info.name; // nothing to relink, nothing made
        }
    }

    auto paths = in(project, {"paths"});
    EXPECT_EQ(paths.out, "{\n  \"cache\": \"" + (home.cache() / "quillfen/runtimes").string() + "\",\n  \"global\": \"" +
                             pins::globalPinsPath(testkit::userPaths()).string() + "\",\n  \"store\": \"" + root.string() + "\"\n}\n");
    EXPECT_EQ(in(project, {"--json", "paths"}).out,
              "{\"cache\":\"" + (home.cache() / "quillfen/runtimes").string() + "\",\"global\":\"" +
                  pins::globalPinsPath(testkit::userPaths()).string() + "\",\"store\":\"" + root.string() + "\"}\n");
    auto defaults = in(project, {"paths", "--json"}, {{"QUILLFEN_RUNTIMES", std::nullopt}, {"XDG_DATA_HOME", ""}});
    EXPECT_NE(defaults.out.find("\"store\":\"" + (home.home() / ".local/share/quillfen/runtimes").string() + "\""),
              std::string::npos);
    auto noHome = in(project, {"paths"},
                     {{"QUILLFEN_RUNTIMES", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
    EXPECT_EQ(noHome.exitCode, 1);
    EXPECT_EQ(noHome.err, "quillfen-runtimes: HOME is not set\n");
}

TEST_F(StoreCommands, ReadAndRepairCommandsNeverCreateTheStore) {
    fs::path missing = home.root() / "nonexistent" / "deep" / "x";
    fs::path empty = home.root() / "empty-store";
    fs::create_directories(empty);
    const std::vector<std::vector<std::string>> commands = {
        {"relink"}, {"relink", "node"}, {"list"}, {"uninstall", "node", "22"}, {"use", "-g", "node", "22"},
        {"current"}, {"where", "node"}, {"exec", "--", "/bin/true"}, {"paths"},
    };
    for (const auto& store : {missing, empty}) {
        for (const auto& args : commands) {
            in(project, args, {{"QUILLFEN_RUNTIMES", store.string()}});
            EXPECT_FALSE(fs::exists(home.root() / "nonexistent")) << args.front();
            EXPECT_TRUE(fs::is_empty(empty)) << args.front();
        }
    }
    EXPECT_EQ(in(project, {"relink"}, {{"QUILLFEN_RUNTIMES", missing.string()}}).exitCode, 0);
    EXPECT_EQ(readFile(pins::globalPinsPath(testkit::userPaths())), "node 22\n"); // use -g still writes the pin
}

TEST_F(StoreCommands, AToolLockThatIsNotARegularFileIsRefused) {
    fakeInstall(root, "node", "22.11.0");
    fs::path lock = root / "node" / ".lock";
    const std::vector<std::vector<std::string>> commands = {
        {"relink", "node"}, {"uninstall", "node", "22.11.0"}, {"use", "-g", "node", "22"}};
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string message;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, lock.string() + " is not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", lock); },
         lock.string() + " is a symlink; not locking through it"},
        {"folder", [&] { fs::create_directory(lock); }, lock.string() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        fs::remove(lock);
        c.plant();
        for (auto args : commands) {
            // timeout only ends a run that would block on the FIFO for ever.
            args.insert(args.begin(), {"/usr/bin/timeout", "60", programPath()});
            auto o = Child(args).finish();
            EXPECT_EQ(o.exitCode, 1) << c.name << " " << args[3];
            EXPECT_EQ(o.err, "quillfen-runtimes: " + c.message + "\n") << c.name << " " << args[3];
        }
        EXPECT_TRUE(fs::exists(root / "node" / "22.11.0")) << c.name;
    }
}

TEST_F(StoreCommands, ConcurrentUsesKeepEveryPin) {
    const std::vector<std::string> tools = {"node", "go", "java", "python", "ruby", "bun", "deno", "zig"};
    for (bool global : {false, true}) {
        fs::path file = global ? pins::globalPinsPath(testkit::userPaths()) : project / ".tool-versions";
        for (int round = 0; round < 3; ++round) {
            fs::remove(file);
            std::vector<std::unique_ptr<Child>> children;
            for (const auto& tool : tools) {
                std::vector<std::string> args = {programPath(), "use", tool, "1.0.0"};
                if (global) {
                    args.insert(args.begin() + 2, "-g");
                }
                children.push_back(std::make_unique<Child>(args, std::map<std::string, std::optional<std::string>>{}, project));
            }
            for (auto& child : children) {
                auto o = child->finish();
                EXPECT_EQ(o.exitCode, 0) << o.err;
            }
            std::string text = readFile(file);
            for (const auto& tool : tools) {
                EXPECT_NE(text.find(tool + " 1.0.0\n"), std::string::npos) << tool << (global ? " -g" : "") << ":\n" << text;
            }
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << text;
        }
    }
}

TEST_F(StoreCommands, StoreFailuresNameTheirPath) {
    fs::path folder = fakeInstall(root, "node", "22.11.0");
    fs::remove(root / "node" / "latest");
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        // Root may write anywhere: hand the store to an unprivileged user and run as that user.
        ASSERT_EQ(::system(("chown -R 65534:65534 " + home.root().string() + " && chmod 0755 " + home.root().string()).c_str()), 0);
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    auto runAs = [&](std::vector<std::string> args) {
        args.insert(args.begin(), programPath());
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return Child(args, {{"QUILLFEN_RUNTIMES", root.string()}}, "/").finish();
    };
    fs::permissions(root / "node", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto link = runAs({"relink", "node"});
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_EQ(link.err, "quillfen-runtimes: linking " + (root / "node" / "latest").string() +
                            ": Permission denied (os error 13)\n");
    fs::permissions(root / "node", fs::perms::owner_write | fs::perms::owner_exec);
    auto listing = runAs({"list", "node"});
    EXPECT_EQ(listing.exitCode, 1);
    EXPECT_EQ(listing.err, "quillfen-runtimes: listing " + (root / "node").string() + ": Permission denied (os error 13)\n");
    fs::permissions(root / "node", fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(StoreCommands, UninstallOpensFoldersWithoutWritePermission) {
    // Runs as an unprivileged user, for whom a folder without write permission is real.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the store to another user";
    }
    char base[] = "/tmp/quillfen-runtimes-perm-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    fs::path store = fs::path(base) / "store";
    fs::path folder = fakeInstall(store, "node", "22.11.0");
    fs::create_directories(folder / "lib" / "locked" / "inner");
    writeFile(folder / "lib" / "locked" / "inner" / "file", "x");
    ASSERT_EQ(::system(("chown -R 65534:65534 " + std::string(base) + " && chmod 0755 " + base).c_str()), 0);
    fs::permissions(folder / "lib" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(folder / "lib" / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
    Child child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", programPath(), "uninstall",
                 "node", "22.11.0"},
                {{"QUILLFEN_RUNTIMES", store.string()}}, "/");
    auto o = child.finish();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "removed node 22.11.0\n");
    EXPECT_FALSE(fs::exists(folder));
    std::error_code ec;
    fs::remove_all(base, ec);
}

TEST_F(StoreCommands, TwoProcessesWaitForTheToolLock) {
    fakeInstall(root, "node", "22.11.0");
    fs::remove(root / "node" / "latest");
    int fd = ::open((root / "node" / ".lock").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string waiting = "waiting for another quillfen-runtimes working on node\u2026\n";
    Child first({programPath(), "relink", "node"});
    Child second({programPath(), "use", "-g", "node", "22"});
    EXPECT_TRUE(first.waitFor(2, waiting));
    EXPECT_TRUE(second.waitFor(2, waiting));
    EXPECT_EQ(link("node", "latest"), "<none>"); // nothing changed while waiting
    ::close(fd);
    auto a = first.finish();
    auto b = second.finish();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(link("node", "latest"), "./22.11.0");
    EXPECT_EQ(link("node", "default"), "./22.11.0");
}

} // namespace
