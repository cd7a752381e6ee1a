/*
 * Runs the Dart, Go, .NET and Deno providers against tiny made-up installs and compares their
 * reports and error texts. The fixture swaps the shared configuration for one that targets Apple
 * silicon and runs a fake codesign, and puts the saved one back afterwards. Tests fill a staging
 * folder, call a provider on it, and can count the lines in the fake tool's log to learn whether
 * it ran. Several checks build on files or links left by earlier lines of the same test, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/providers/Steps.hpp"
#include "runtimes/src/providers/dart/Dart.hpp"
#include "runtimes/src/providers/deno/Deno.hpp"
#include "runtimes/src/providers/dotnet/Dotnet.hpp"
#include "runtimes/src/providers/go/Go.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/tests/FakeCodesign.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using testkit::failure;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

// Without an extra, the release stands for one whose archive was never recorded.
Release release(const std::string& version, std::optional<std::string> extra = std::nullopt) {
    Release r;
    r.version = version;
    r.extra = std::move(extra);
    return r;
}

// Installs for Apple silicon with a fake codesign, as on a Mac.
class AppleInstall : public ::testing::Test {
protected:
    // Must stay the first member: log and staging are initialised from its root, in declaration
    // order.
    qtest::TempHome home;
    fs::path log = home.root() / "codesign.log";
    fs::path staging = home.root() / "staging";
    // Copied while the fixture is built, so it holds the settings from before SetUp replaces them.
    Config saved = config();

    void SetUp() override {
        testkit::writeFakeCodesign(home.root() / "codesign", log);
        Config trial = saved;
        trial.installTarget = targets::apple_silicon;
        trial.tools = trial.tools.with(quillfen::platform::MacTool::codesign, home.root() / "codesign");
        setConfig(trial);
        fs::create_directories(staging);
    }
    void TearDown() override { setConfig(saved); }
    // The default bytes make the file count as Mach-O in the providers' reports. Pass other bytes
    // for a file that should not be counted.
    void file(const std::string& name, const std::string& bytes = "\xCF\xFA\xED\xFE") {
        fs::create_directories((staging / name).parent_path());
        qtest::writeFile(staging / name, bytes);
    }
    // Each logged codesign run is taken as one line. A log that does not exist yet counts as zero,
    // so a test can assert that nothing ran.
    size_t calls() {
        std::string text = fs::exists(log) ? qtest::readFile(log) : "";
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// 2.19.5 and 2.19.6 sit on either side of a change of signing team. The same staged files serve
// both, so the version alone picks the expected team.
TEST_F(AppleInstall, DartTeamFollowsTheVersion) {
    file("bin/dart");
    file("bin/utils/gen_snapshot");
    const auto& dart = providers::dart::provider();
    EXPECT_EQ(dart.checkSignatures(staging, release("2.19.5")),
              std::vector<std::string>{"bin/dart and 2 Mach-O files in all: Developer ID Application signature of "
                                       "Google, team EQHXZ8M8AV (codesign --verify --strict)"});
    EXPECT_EQ(dart.checkSignatures(staging, release("2.19.6")),
              std::vector<std::string>{"bin/dart and 2 Mach-O files in all: Developer ID Application signature of "
                                       "FLUTTER.IO LLC, team S8QB4VV633 (codesign --verify --strict)"});
    // Six is the total for both passing checks above, so it has to be read before the further
    // checks below.
    EXPECT_EQ(calls(), 6u);
    // The staged files passed a moment ago, so these refusals come from the version number.
    for (std::string unsigned_ : {"2.5.1", "2.4.9"}) {
        EXPECT_EQ(failure([&] { dart.checkSignatures(staging, release(unsigned_)); }),
                  "Dart " + unsigned_ + "'s macOS SDK is not code-signed");
    }
    // One badly signed library outside bin/ is enough to fail the whole install, and the message
    // gives its full path.
    file("lib/unsigned.dylib");
    EXPECT_TRUE(failure([&] { dart.checkSignatures(staging, release("3.5.1")); })
                    .starts_with("checking the code signatures of Dart 3.5.1: " + (staging / "lib/unsigned.dylib").string() +
                                 " is not signed by Developer ID team S8QB4VV633"));
}

// Each release line has its own first signed build: 1.12.13 and 1.13.4. A single threshold would
// get 1.13.3 wrong, since it is newer than 1.12.13 yet unsigned.
TEST_F(AppleInstall, GoChecksSignedBuildsOnly) {
    file("bin/go");
    file("bin/gofmt");
    file("pkg/tool/darwin_amd64/compile");
    const auto& go = providers::go::provider();
    const std::string sha(64, 'a');
    EXPECT_EQ(go.checkSignatures(staging, release("1.12.12", "go1.12.12.darwin-amd64.tar.gz " + sha)),
              std::vector<std::string>{});
    EXPECT_EQ(go.checkSignatures(staging, release("1.13.3", "go1.13.3.darwin-amd64.tar.gz " + sha)),
              std::vector<std::string>{});
    // For unsigned builds the empty report means codesign was not run at all, rather than run and
    // ignored.
    EXPECT_EQ(calls(), 0u);
    for (std::string version : {"1.12.13", "1.13.4"}) {
        EXPECT_EQ(go.checkSignatures(staging, release(version, "go" + version + ".darwin-amd64.tar.gz " + sha)),
                  std::vector<std::string>{"3 programs in bin/ and pkg/tool/: Developer ID Application signature of "
                                           "Google (team EQHXZ8M8AV, codesign --verify --strict)"});
    }
    // With no extra the call fails even for a version well past the signed ones, so the recorded
    // archive is required as well.
    EXPECT_EQ(failure([&] { go.checkSignatures(staging, release("1.22.0")); }),
              "Go 1.22.0 has no archive recorded; run with --refresh");
}

// Walks finishInstall through its refusals in order: no program, no matching SDK folder, success,
// then a repeat.
TEST_F(AppleInstall, DotnetLinksAndChecksNewerSdks) {
    const auto& dotnet = providers::dotnet::provider();
    EXPECT_EQ(failure([&] { dotnet.finishInstall(staging, release("9.0.100")); }),
              "the .NET archive has no `dotnet` program");
    file("dotnet");
    EXPECT_EQ(failure([&] { dotnet.finishInstall(staging, release("9.0.100")); }),
              "the .NET archive does not hold SDK 9.0.100");
    // The content is not Mach-O, which keeps this file out of the count in the signature report
    // below.
    file("sdk/9.0.100/dotnet.dll", "dll");
    dotnet.finishInstall(staging, release("9.0.100"));
    // The target is relative to bin/, so the link still resolves after the staging folder is
    // moved.
    EXPECT_EQ(fs::read_symlink(staging / "bin/dotnet"), "../dotnet");
    EXPECT_FALSE(fs::is_symlink(staging / "bin/dnx"));
    // finishInstall cannot be run twice on one folder, because the bin it made the first time
    // blocks the second run.
    EXPECT_EQ(failure([&] { dotnet.finishInstall(staging, release("9.0.100")); }),
              "the .NET archive already has a `bin` folder: File exists (os error 17)");
    EXPECT_EQ(dotnet.checkSignatures(staging, release("6.0.100-rc.1.21458.32")), std::vector<std::string>{});
    // The count stays at 1 although bin/dotnet now exists too: a link to the program is not
    // counted as another file.
    EXPECT_EQ(dotnet.checkSignatures(staging, release("9.0.100")),
              std::vector<std::string>{"dotnet and 1 Mach-O files in all: Developer ID Application signature of "
                                       "Microsoft Corporation, team UBF8T346G9 (codesign --verify --strict)"});
}

// On success noArchiveError returns the extra split at its first space, so "a b c" gives "a" and
// "b c". An extra with no space, such as "abc", is reported as if nothing had been recorded.
TEST(ProviderHelpers, ExtraAndProgramMoves) {
    auto [first, rest] = providers::noArchiveError(release("1.0", "a b c"), "Go");
    EXPECT_EQ(first, "a");
    EXPECT_EQ(rest, "b c");
    EXPECT_EQ(failure([] { providers::noArchiveError(release("1.0", "abc"), "Zig"); }),
              "Zig 1.0 has no archive recorded; run with --refresh");
    qtest::TempHome home;
    fs::path install = home.root() / "install";
    fs::create_directories(install);
    EXPECT_EQ(failure([&] { providers::moveProgramIntoBin(install, "bun", "Bun"); }),
              "the Bun archive has no `bun`: No such file or directory (os error 2)");
    // The same call now fails differently because the failed attempt above left its bin folder
    // behind. The folder is made before the program is moved.
    EXPECT_EQ(failure([&] { providers::moveProgramIntoBin(install, "bun", "Bun"); }),
              "File exists (os error 17)");
    // As built here the context targets Apple silicon, where 1.38.3 is accepted and 1.38.2 is
    // refused.
    FetchContext context;
    EXPECT_EQ(failure([&] { providers::deno::provider().asset(context, release("1.38.2")); }),
              "Deno 1.38.2's macOS build is not signed with Deno's Developer ID; refusing to install it");
    EXPECT_EQ(providers::deno::provider().asset(context, release("1.38.3")).file_name,
              "deno-aarch64-apple-darwin.zip");
    // Linux zips are proven by their published checksum alone; no signature is missing.
    context.target = targets::linux_x86_64;
    EXPECT_EQ(providers::deno::provider().asset(context, release("1.38.2")).file_name,
              "deno-x86_64-unknown-linux-gnu.zip");
}

} // namespace
