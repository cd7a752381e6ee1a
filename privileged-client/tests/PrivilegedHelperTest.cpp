#include "privileged-client/PrivilegedHelper.hpp"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "privileged-protocol/Wire.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using namespace quillfen::privileged::client;
using quillfen::platform::MacTool;
using quillfen::platform::ToolPaths;

namespace {

// A bundle with the daemon and its units, a fake pkexec that runs its command without
// asking (or fails as a dismissed dialog does), and a fake systemctl that keeps the
// socket unit's state in a file and logs what it was asked.
struct Fakes {
    Fakes() {
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "Library/LaunchDaemons");
        qtest::writeFile(contents / "MacOS/quillfen-privileged", "daemon");
        qtest::writeFile(contents / "MacOS/quillfen-privileged.sig", "signature");
        qtest::writeFile(contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket", "socket unit");
        qtest::writeFile(contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.service", "service unit");
        script(pkexec, "echo pkexec >> " + log.native() + "\n[ -f " + dismissed.native() +
                           " ] && { echo 'Error executing command as another user: Not authorized' >&2; exit 126; }\n"
                           "exec \"$@\"\n");
        script(systemctl, "echo \"systemctl $*\" >> " + log.native() + "\n"
                          "case $1 in\n"
                          "  is-enabled) if [ -f " + enabled.native() + " ]; then echo enabled; else echo disabled; exit 1; fi;;\n"
                          "  enable) touch " + enabled.native() + ";;\n"
                          "  disable) rm -f " + enabled.native() + ";;\n"
                          "esac\n");
    }

    void script(const fs::path& path, const std::string& body) {
        qtest::writeFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }

    PrivilegedHelper helper() const {
        return PrivilegedHelper("requirement", HelperSetup{.bundleContents = contents,
                                                           .socket = home.root() / "helper.sock",
                                                           .systemctl = systemctl,
                                                           .tools = ToolPaths::standard().with(MacTool::pkexec, pkexec),
                                                           .installDir = home.root() / "libexec/quillfen",
                                                           .unitDir = home.root() / "units"});
    }

    std::string logText() const { return fs::exists(log) ? qtest::readFile(log) : ""; }

    qtest::TempHome home;
    fs::path contents = home.root() / "Quillfen.app/Contents";
    fs::path pkexec = home.root() / "pkexec";
    fs::path systemctl = home.root() / "systemctl";
    fs::path log = home.root() / "log";
    fs::path enabled = home.root() / "enabled";
    fs::path dismissed = home.root() / "dismissed";
};

// A one-connection server on the helper's socket that answers with the given bytes.
class FakeDaemon {
public:
    FakeDaemon(const fs::path& path, std::string answer) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::listen(fd_, 4);
        thread_ = std::thread([this, answer] {
            int c = ::accept(fd_, nullptr, nullptr);
            char chunk[4096];
            ssize_t n = 0;
            while ((n = ::read(c, chunk, sizeof(chunk))) > 0) {
                request_.append(chunk, static_cast<size_t>(n));
                if (request_.find('\n') != std::string::npos) break;
            }
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        });
    }
    ~FakeDaemon() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string request() {
        thread_.join();
        return request_;
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::string request_;
};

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
    EXPECT_EQ(qtest::readFile(f.home.root() / "libexec/quillfen/quillfen-privileged.sig"), "signature");
    EXPECT_EQ(qtest::readFile(f.home.root() / "units/dev.quillfen.Quillfen.privileged.socket"), "socket unit");
    EXPECT_EQ(qtest::readFile(f.home.root() / "units/dev.quillfen.Quillfen.privileged.service"), "service unit");
    EXPECT_EQ(fs::status(f.home.root() / "libexec/quillfen/quillfen-privileged").permissions(),
              fs::perms(0755));
    helper.unregister();
    EXPECT_EQ(helper.state(), AdminHelperState::off);
    EXPECT_FALSE(fs::exists(f.home.root() / "libexec/quillfen/quillfen-privileged"));
    EXPECT_FALSE(fs::exists(f.home.root() / "units/dev.quillfen.Quillfen.privileged.socket"));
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
    fs::remove(f.contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket");
    EXPECT_FALSE(PrivilegedHelper::requirementIfInstalled(f.contents));
}

TEST(PrivilegedHelperCall, RepliesBecomeSuccessOrTheirTextAndAnythingElseIsNoAnswer) {
    Fakes f;
    auto helper = f.helper();
    fs::path socket = f.home.root() / "helper.sock";
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;
    };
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
        FakeDaemon daemon(socket, c.answer);
        EXPECT_EQ(errorOf([&] { helper.selectXcode("/Applications/Xcode.app"); }), c.expected) << c.name;
        EXPECT_EQ(daemon.request(), "{\"app\":\"/Applications/Xcode.app\",\"method\":\"selectXcodeWithApp:reply:\"}\n")
            << c.name;
    }
    fs::remove(socket);
    FakeDaemon daemon(socket, "{\"reply\":null}\n");
    EXPECT_EQ(errorOf([&] { helper.firstLaunch("/Applications/Xcode.app"); }), "(no error)");
    EXPECT_EQ(daemon.request(), "{\"app\":\"/Applications/Xcode.app\",\"method\":\"firstLaunchWithApp:reply:\"}\n");
}

TEST(PrivilegedHelperCall, NobodyListeningIsNoAnswer) {
    Fakes f;
    EXPECT_EQ(errorOf([&] { f.helper().selectXcode("/Applications/Xcode.app"); }),
              "Quillfen's helper did not answer: No such file or directory");
}
