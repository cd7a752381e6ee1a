// The install road as a user walks it: scripts/install copies the bundle to a prefix
// (here from this build folder, so nothing is built twice), the installed tool sets up
// zsh with its command links pointing into that bundle, and `uninstall --all` takes
// them away again.

#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

const fs::path sourceRoot = QUILLFEN_SOURCE_DIR;
const fs::path buildDir = fs::path(QUILLFEN_BIN_DIR).parent_path().parent_path().parent_path();

qtest::Process::Outcome run(std::vector<std::string> argv, qtest::EnvironmentChanges environment = {}) {
    qtest::Process::Options o;
    o.argv = std::move(argv);
    o.environment = std::move(environment);
    return qtest::Process(o).finish();
}

// The names in the folder of command links, each with where it points.
std::map<std::string, fs::path> links(const fs::path& folder) {
    std::map<std::string, fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        EXPECT_TRUE(entry.is_symlink()) << entry.path();
        out[entry.path().filename().string()] = fs::read_symlink(entry.path());
    }
    return out;
}

TEST(BundleInstall, TheInstalledBundleLinksTheShellIntoItself) {
    qtest::TempHome home;
    const fs::path prefix = home.root() / "opt with space";
    const auto installed = run({(sourceRoot / "scripts/install").string(), prefix.string()},
                               {{"QUILLFEN_BUILD_DIR", buildDir.string()}});
    ASSERT_EQ(installed.exitCode, 0) << installed.err << installed.out;
    EXPECT_EQ(installed.out, "installed " + (prefix / "Quillfen.app").string() + "\n");

    const fs::path contents = prefix / "Quillfen.app/Contents";
    for (const char* program : {"Quillfen", "quillfen", "quillfen-runtimes", "quillfen-privileged"}) {
        EXPECT_EQ(::access((contents / "MacOS" / program).c_str(), X_OK), 0) << program;
    }
    EXPECT_FALSE(fs::exists(contents / "MacOS/quillfen-runtimes-testbed")) << "only the tests run it";
    EXPECT_FALSE(fs::exists(contents / "MacOS/quillfen-privileged-testbed")) << "only the tests run it";
    EXPECT_FALSE(fs::exists(contents / "MacOS/quillfen-privileged-client-testbed")) << "only the tests run it";
    // The privileged helper's units, which registering it installs from here.
    for (const char* unit : {"dev.quillfen.Quillfen.privileged.socket", "dev.quillfen.Quillfen.privileged.service"}) {
        EXPECT_TRUE(fs::is_regular_file(contents / "Library/LaunchDaemons" / unit)) << unit;
    }
    // The sign-in's web engine, loaded from beside the programs, and a run path with no
    // empty entry (the loader reads one as the working folder), built and installed.
    EXPECT_TRUE(fs::is_regular_file(contents / "Frameworks/libquillfen_sign_in_web.so"));
    for (const fs::path& app : {contents / "MacOS/Quillfen", buildDir / "Quillfen.app/Contents/MacOS/Quillfen"}) {
        const auto dynamic = run({"/usr/lib/llvm-16/bin/llvm-readelf", "-d", app.string()});
        ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
        const auto at = dynamic.out.find("RUNPATH");
        ASSERT_NE(at, std::string::npos) << app;
        const auto open = dynamic.out.find('[', at), close = dynamic.out.find(']', at);
        const std::string runpath = dynamic.out.substr(open + 1, close - open - 1);
        EXPECT_EQ(runpath, "$ORIGIN/../Frameworks") << app;
    }
    EXPECT_TRUE(fs::exists(contents / "Info.plist"));
    EXPECT_TRUE(fs::exists(contents / "Resources/specs/index.json"));
    EXPECT_TRUE(fs::exists(contents / "Resources/Scripts/quillfen.zsh"));

    const fs::path tool = contents / "MacOS/quillfen";
    const auto set = run({tool.string(), "install", "zsh"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const fs::path bin = home.config() / "quillfen/shell/bin";
    const auto made = links(bin);
    std::set<std::string> names;
    for (const auto& [name, target] : made) {
        names.insert(name);
        EXPECT_EQ(target, fs::canonical(tool)) << name << " points into the installed bundle";
    }
    EXPECT_EQ(names, (std::set<std::string>{"quillfen", "qf"}));
    EXPECT_NE(qtest::readFile(home.home() / ".zshrc").find("# Added by Quillfen."), std::string::npos);

    // The installed tool works through its short name's link, with the bundle's specs.
    const auto completed = run({(bin / "qf").string(), "complete", "quillfen ins"});
    EXPECT_EQ(completed.exitCode, 0) << completed.err;
    EXPECT_NE(completed.out.find("subcommand\tinstall"), std::string::npos) << completed.out;

    const auto removed = run({(bin / "quillfen").string(), "uninstall", "--all"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err << removed.out;
    EXPECT_NE(removed.out.find("and delete " + (prefix / "Quillfen.app").string() + ".\n"), std::string::npos)
        << removed.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "quillfen")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "qf")));
    const fs::path zshrc = home.home() / ".zshrc";
    EXPECT_TRUE(!fs::exists(zshrc) || qtest::readFile(zshrc).find("# Added by Quillfen.") == std::string::npos);
}

} // namespace
