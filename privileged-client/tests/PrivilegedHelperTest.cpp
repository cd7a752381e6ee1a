#include "privileged-client/PrivilegedHelper.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "privileged-protocol/PrivilegedService.hpp"
#include "privileged-protocol/Wire.hpp"
#include "privileged-client/tests/HelperFakes.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using namespace quillfen::privileged::client;
using quillfen::privileged::CodeSignature;
using quillfen::privileged::PrivilegedService;

namespace {

// Repeated here because the client's own constant has internal linkage. The same text comes from
// the app's check and, through the script's standard error, from the root step, so one comparison
// covers both.
const std::string kChanged = "Quillfen's privileged helper in the app has been changed; install Quillfen again.";

// The fakes in a home of the test's own.
struct FakesHome {
    qtest::TempHome home;
};
// Bases are built in the order listed, so the home exists before HelperFakes starts writing into
// it, and it is destroyed after the fakes. Swapping the two bases would pass on the root of a home
// that is not built yet.
struct Fakes : FakesHome, HelperFakes {
    Fakes() : HelperFakes(home.root()) {}
};

// A stand-in helper in another process, answering one connection with the given bytes:
// the client testbed's serve mode, signed (or not) as the tests choose.
class FakeDaemon {
public:
    FakeDaemon(const fs::path& program, const fs::path& socket, const std::string& answer)
        : process_({.argv = {program.native(), "serve", socket.native(), answer}}) {
        EXPECT_TRUE(process_.waitFor(1, "listening")) << "the stand-in did not listen";
    }
    // What it was sent.
    std::string request() {
        auto outcome = process_.finish();
        auto at = outcome.out.find("got:");
        return at == std::string::npos ? "(no answer: " + outcome.out + outcome.err + ")" : outcome.out.substr(at + 4);
    }

private:
    qtest::Process process_;
};

// A copy of the client testbed, signed by an identity for an identifier, or not.
fs::path standIn(const Fakes& f, const std::string& name, const ThrowawayIdentity* by, std::string_view identifier) {
    // The name has to be new within this home, because copy_file fails when the target exists.
    // With no identity the copy stays unsigned and the identifier is ignored.
    fs::path to = f.home.root() / name;
    fs::copy_file(fs::path(QUILLFEN_BIN_DIR) / "quillfen-privileged-client-testbed", to);
    if (by) by->sign(to, std::string(identifier));
    return to;
}

// Success has a text of its own because a HelperError may carry an empty one. Other exception
// types pass through and fail the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const HelperError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST(PrivilegedHelperState, RegisteringAndUnregisteringMoveItBetweenOffAndOnAndNeverToNeedsApproval) {
    Fakes f;
    auto helper = f.helper();
    EXPECT_EQ(helper.state(), AdminHelperState::off);
    helper.registerHelper();
    EXPECT_EQ(helper.state(), AdminHelperState::on);
    EXPECT_EQ(qtest::readFile(f.home.root() / "libexec/quillfen/quillfen-privileged"), "daemon");
    EXPECT_EQ(qtest::readFile(f.home.root() / "libexec/quillfen/quillfen-privileged.sig"),
              qtest::readFile(CodeSignature::signaturePath(f.program)));
    EXPECT_EQ(qtest::readFile(f.home.root() / "units/dev.quillfen.Quillfen.privileged.socket"),
              PrivilegedService::socketUnit());
    EXPECT_EQ(qtest::readFile(f.home.root() / "units/dev.quillfen.Quillfen.privileged.service"),
              PrivilegedService::serviceUnit());
    // The iterator lists dot files too, so a leftover .register.XXXXXX folder would make this 3
    // instead of the program and its signature.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.home.root() / "libexec/quillfen"), fs::directory_iterator()), 2)
        << "the staging folder stayed";
    EXPECT_EQ(fs::status(f.home.root() / "libexec/quillfen/quillfen-privileged").permissions(),
              fs::perms(0755));
    helper.unregister();
    EXPECT_EQ(helper.state(), AdminHelperState::off);
    EXPECT_FALSE(fs::exists(f.home.root() / "libexec/quillfen/quillfen-privileged"));
    EXPECT_FALSE(fs::exists(f.home.root() / "units/dev.quillfen.Quillfen.privileged.socket"));
    // The whole log is compared, so order counts: units are reloaded before the socket is enabled,
    // and the socket is disabled before its service is stopped. Reading the state asks systemctl
    // directly, without a pkexec line.
    EXPECT_EQ(f.logText(),
              "systemctl is-enabled dev.quillfen.Quillfen.privileged.socket\n"
              "pkexec\n"
              "systemctl daemon-reload\n"
              "systemctl enable --now dev.quillfen.Quillfen.privileged.socket\n"
              "systemctl is-enabled dev.quillfen.Quillfen.privileged.socket\n"
              "pkexec\n"
              "systemctl disable --now dev.quillfen.Quillfen.privileged.socket\n"
              "systemctl stop dev.quillfen.Quillfen.privileged.service\n"
              "systemctl daemon-reload\n"
              "systemctl is-enabled dev.quillfen.Quillfen.privileged.socket\n");
}

TEST(PrivilegedHelperState, ADismissedPasswordDialogIsAnErrorAndChangesNothing) {
    Fakes f;
    // The fake pkexec checks only that this file exists. It then writes its message to standard
    // error and exits 126 before running the script, so not even the unit folder is made.
    qtest::writeFile(f.dismissed, "");
    auto helper = f.helper();
    EXPECT_EQ(errorOf([&] { helper.registerHelper(); }), "Error executing command as another user: Not authorized");
    EXPECT_EQ(helper.state(), AdminHelperState::off);
    EXPECT_FALSE(fs::exists(f.home.root() / "units"));
    // Without systemctl at all the state reads off.
    auto missing = PrivilegedHelper("r", HelperSetup{.systemctl = f.home.root() / "no-systemctl"});
    EXPECT_EQ(missing.state(), AdminHelperState::off);
}

TEST(PrivilegedHelperState, ABundleWithoutTheUnitsOrAnUnsignedAppHasNoRequirement) {
    Fakes f;
    // The test program is not signed: even with the units there is no requirement.
    EXPECT_FALSE(PrivilegedHelper::requirementIfInstalled(f.contents));
    // The socket unit is looked for before the app's certificate is read, so its absence alone
    // ends the lookup.
    fs::remove(f.contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket");
    EXPECT_FALSE(PrivilegedHelper::requirementIfInstalled(f.contents));
}

TEST(PrivilegedHelperCall, RepliesBecomeSuccessOrTheirTextAndAnythingElseIsNoAnswer) {
    Fakes f;
    auto helper = f.helper();
    fs::path socket = f.home.root() / "helper.sock";
    fs::path ourHelper = standIn(f, "stand-in", &f.ours, PrivilegedService::helperIdentifier);
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;
    };
    // An empty text is still an error: the decoded reply holds a string, so HelperError("") is
    // thrown, while null holds none and means success. "half a reply" has no newline, so the
    // client reads to the end of the stream and finds no line to decode.
    const Case cases[] = {
        {"no text", "{\"reply\":null}\n", "(no error)"},
        {"a text", "{\"reply\":\"xcode-select failed (1)\"}\n", "xcode-select failed (1)"},
        {"an empty text", "{\"reply\":\"\"}\n", ""},
        {"closed without a reply", "", "Quillfen's helper did not answer: the connection ended without a reply"},
        {"not a reply", "garbage\n", "Quillfen's helper did not answer: the connection ended without a reply"},
        {"half a reply", "{\"reply\":nu", "Quillfen's helper did not answer: the connection ended without a reply"},
    };
    for (const auto& c : cases) {
        fs::remove(socket);
        FakeDaemon daemon(ourHelper, socket, c.answer);
        EXPECT_EQ(errorOf([&] { helper.selectXcode("/Applications/Xcode.app"); }), c.expected) << c.name;
        EXPECT_EQ(daemon.request(), "{\"app\":\"/Applications/Xcode.app\",\"method\":\"selectXcodeWithApp:reply:\"}\n")
            << c.name;
    }
    fs::remove(socket);
    FakeDaemon daemon(ourHelper, socket, "{\"reply\":null}\n");
    EXPECT_EQ(errorOf([&] { helper.firstLaunch("/Applications/Xcode.app"); }), "(no error)");
    EXPECT_EQ(daemon.request(), "{\"app\":\"/Applications/Xcode.app\",\"method\":\"firstLaunchWithApp:reply:\"}\n");
}

TEST(PrivilegedHelperCall, NobodyListeningIsNoAnswer) {
    Fakes f;
    // The socket file was not created, so connect() fails with ENOENT and its system text follows
    // the prefix.
    EXPECT_EQ(errorOf([&] { f.helper().selectXcode("/Applications/Xcode.app"); }),
              "Quillfen's helper did not answer: No such file or directory");
}

TEST(PrivilegedHelperCall, ARootSocketServedByAnotherProgramIsSentNothing) {
    Fakes f;
    auto helper = f.helper();
    fs::path socket = f.home.root() / "helper.sock";
    struct Case {
        const char* name;
        const ThrowawayIdentity* by;
        std::string_view identifier;
    };
    const Case cases[] = {
        {"unsigned", nullptr, ""},
        {"signed as the app, not the helper", &f.ours, PrivilegedService::appIdentifier},
        {"signed by another certificate", &f.theirs, PrivilegedService::helperIdentifier},
    };
    for (const auto& c : cases) {
        fs::remove(socket);
        FakeDaemon impostor(standIn(f, c.name, c.by, c.identifier), socket, "{\"reply\":null}\n");
        EXPECT_EQ(errorOf([&] { helper.selectXcode("/Applications/Xcode.app"); }),
                  "Quillfen's helper did not answer: the program behind the socket is not Quillfen's helper")
            << c.name;
        EXPECT_EQ(impostor.request(), "") << c.name;
    }
    // A requirement that is not one names no helper at all.
    fs::remove(socket);
    FakeDaemon genuine(standIn(f, "genuine", &f.ours, PrivilegedService::helperIdentifier), socket,
                       "{\"reply\":null}\n");
    auto unusable = PrivilegedHelper("requirement", HelperSetup{.socket = socket});
    EXPECT_EQ(errorOf([&] { unusable.selectXcode("/Applications/Xcode.app"); }),
              "Quillfen's helper did not answer: the program behind the socket is not Quillfen's helper");
    EXPECT_EQ(genuine.request(), "");
}

// What could change in the bundle, and when: before the app checks it, or after, while
// the administrator prompt is up and before the copies are made.
TEST(PrivilegedHelperRegistration, AChangedProgramSignatureOrUnitIsNeverEnabled) {
    enum class When { beforeTheCheck, beforeTheCopy };
    struct Case {
        const char* name;
        When when;
        // Shell commands run in the bundle's Contents folder.
        std::string change;
        // Whether pkexec is reached. The app verifies only the program and its signature before
        // prompting; for the units it passes on digests of the shipped text without reading the
        // bundle's files. A unit changed beforehand is therefore caught by the root step, after
        // the prompt.
        bool prompted;
    };
    const std::string service = "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.service";
    const std::string socketUnit = "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket";
    const Case cases[] = {
        {"program changed", When::beforeTheCheck, "echo more >> MacOS/quillfen-privileged", false},
        {"signature by another certificate", When::beforeTheCheck, "cp ../../their-daemon.sig MacOS/quillfen-privileged.sig",
         false},
        {"service unit starts another program", When::beforeTheCheck,
         "sed -i 's|^ExecStart=.*|ExecStart=/tmp/evil|' " + service, true},
        {"program changed after the check", When::beforeTheCopy, "echo more >> MacOS/quillfen-privileged", true},
        {"signature replaced after the check", When::beforeTheCopy,
         "cp ../../their-daemon.sig MacOS/quillfen-privileged.sig", true},
        {"socket unit changed after the check", When::beforeTheCopy, "echo 'ExecStartPre=/tmp/evil' >> " + socketUnit,
         true},
    };
    for (const auto& c : cases) {
        Fakes f;
        // A daemon signed by someone else, for the cases that swap its signature in.
        fs::path other = f.home.root() / "their-daemon";
        // The same bytes as the real daemon, so the swapped-in signature fits the program's
        // content and differs in who signed it.
        qtest::writeFile(other, "daemon");
        f.theirs.sign(other, std::string(PrivilegedService::helperIdentifier));
        const std::string change = "cd " + f.contents.native() + " && " + c.change + "\n";
        if (c.when == When::beforeTheCheck) {
            ASSERT_EQ(std::system(change.c_str()), 0) << c.name;
        } else {
            // The fake pkexec runs this hook after registerHelper() has checked the bundle and
            // before the script copies it. It runs in a shell of its own, so its cd does not
            // affect the script.
            qtest::writeFile(f.hook, change);
        }
        auto helper = f.helper();
        EXPECT_EQ(errorOf([&] { helper.registerHelper(); }), kChanged) << c.name;
        EXPECT_EQ(helper.state(), AdminHelperState::off) << c.name;
        // The state check above logs "systemctl is-enabled", which does not contain this text, so
        // only a real enable would match.
        EXPECT_EQ(f.logText().find("systemctl enable"), std::string::npos) << c.name << ": " << f.logText();
        EXPECT_EQ(f.logText().find("pkexec") != std::string::npos, c.prompted) << c.name;
        // Nothing stays behind: no copy of the daemon, no unit, no staging folder.
        for (const auto& folder : {f.home.root() / "libexec/quillfen", f.home.root() / "units"}) {
            // The script creates both folders before it compares digests, so they exist, empty, in
            // the prompted cases. When the app refuses first, neither is made.
            if (fs::exists(folder)) {
                EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0)
                    << c.name << ": " << folder;
            }
        }
    }
}
