// The daemon as systemd starts it (systemd-socket-activate on a temporary socket),
// called by copies of a client program that the tests sign as the app, or not.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "privileged-daemon/Daemon.hpp"
#include "privileged-protocol/PrivilegedService.hpp"
#include "privileged-protocol/Wire.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using quillfen::privileged::CodeSignature;
using quillfen::privileged::PrivilegedService;

namespace {

class PrivilegedDaemon : public ::testing::Test {
protected:
    PrivilegedDaemon() : ours(home.root() / "ours"), theirs(home.root() / "theirs") {
        fs::create_directories(bin);
        fs::create_directories(apps / "Xcode.app/Contents/Developer");
        fs::create_directories(apps / "Other.app/Contents/Developer");
        daemon = copy("quillfen-privileged-testbed", "daemon");
        ours.sign(daemon, std::string(PrivilegedService::helperIdentifier));
        app = copy("quillfen-privileged-client-testbed", "app");
        ours.sign(app, std::string(PrivilegedService::appIdentifier));
        // A fake xcode-select: one line when it starts and one when it ends, a pause
        // taken from a file, and a failure for the Other app.
        xcodeSelect = bin / "xcode-select";
        qtest::writeFile(xcodeSelect, "#!/bin/sh\n"
                                      "echo \"start $2\" >> " + log.native() + "\n"
                                      "[ -f " + pause.native() + " ] && sleep \"$(cat " + pause.native() + ")\"\n"
                                      "echo end >> " + log.native() + "\n"
                                      "case $2 in */Other.app/*) echo 'xcode-select: error: no good' >&2; exit 1;; esac\n");
        fs::permissions(xcodeSelect, fs::perms::owner_all);
    }

    fs::path copy(const std::string& program, const std::string& name) {
        fs::path to = bin / name;
        fs::copy_file(fs::path(QUILLFEN_BIN_DIR) / program, to);
        return to;
    }

    // systemd-socket-activate listens and starts the daemon on the first connection.
    void startDaemon(const fs::path& program, int idleMs = 60'000, int requestMs = 10'000) {
        activator = std::make_unique<qtest::Process>(qtest::Process::Options{
            .argv = {"/usr/bin/systemd-socket-activate", "-l", socket.native(),
                     "-E", "QUILLFEN_PRIVILEGED_IDLE_MS=" + std::to_string(idleMs),
                     "-E", "QUILLFEN_PRIVILEGED_REQUEST_MS=" + std::to_string(requestMs),
                     "-E", "QUILLFEN_PRIVILEGED_APPLICATIONS=" + apps.native(),
                     "-E", "QUILLFEN_PRIVILEGED_XCODE_SELECT=" + xcodeSelect.native(), "-E", "ASAN_OPTIONS",
                     "-E", "UBSAN_OPTIONS", program.native()},
            .environment = {},
            .workingDirectory = {},
            .input = qtest::Process::Input::devNull,
            .output = qtest::Process::Output::pipe});
        ASSERT_TRUE(activator->waitFor(2, "Listening on")) << "systemd-socket-activate did not listen";
    }

    // What the signed app asks of the daemon; a foreign client is given it, so that the
    // refusal it meets is the daemon's, not its own.
    std::string helperRequirement() const {
        return PrivilegedService::requirementText(PrivilegedService::helperIdentifier,
                                                  *PrivilegedService::signingCertificate(daemon));
    }

    // One call through a client program: "ok" or "failed: <text>".
    std::string call(const fs::path& client, const std::string& method, const std::string& appPath,
                     const qtest::EnvironmentChanges& environment = {}) {
        std::vector<std::string> argv = {client.native(), "call", socket.native(), method, appPath};
        if (client != app) argv.push_back(helperRequirement());
        qtest::Process process({.argv = argv, .environment = environment});
        auto outcome = process.finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        if (outcome.out.ends_with('\n')) outcome.out.pop_back();
        return outcome.out;
    }

    std::string run(const fs::path& client, std::vector<std::string> args) {
        args.insert(args.begin(), client.native());
        qtest::Process process({.argv = args});
        return process.finish().out;
    }

    std::string xcode() const { return (apps / "Xcode.app").native(); }
    std::string request() const {
        return quillfen::privileged::encodeRequest({.method = quillfen::privileged::Method::selectXcode, .app = xcode()});
    }

    // A foreign caller connected and waiting for its reply, then the signed app: the app is
    // served whatever the daemon makes of the other, and the other gets no reply.
    void appServedBeside(const fs::path& foreign) {
        startDaemon(daemon);
        qtest::Process other({.argv = {foreign.native(), "send", socket.native(), request(), "keep"}});
        ASSERT_TRUE(other.waitFor(2, "sent"));
        qtest::Process signedApp({.argv = {app.native(), "call", socket.native(), "select", xcode()}});
        ASSERT_TRUE(qtest::waitUntil([&] { return signedApp.hasExited(); })) << "the app was not served";
        EXPECT_EQ(signedApp.finish().out, "ok\n");
        ASSERT_TRUE(qtest::waitUntil([&] { return other.hasExited(); })) << "the foreign caller was not turned away";
        EXPECT_EQ(other.finish().out, "got:\n");
        EXPECT_EQ(logText(), "start " + xcode() + "/Contents/Developer\nend\n");
    }
    std::string logText() const { return fs::exists(log) ? qtest::readFile(log) : ""; }

    // The connections on the daemon's socket as the kernel lists them: those the daemon
    // has taken, and those still in the socket's queue.
    struct Connections {
        int taken = 0;
        int queued = 0;
    };
    Connections connections() const {
        Connections found;
        std::ifstream table("/proc/net/unix");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, references, protocol, flags, type, state, inode, path;
            fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
            if (path != socket.native()) continue;
            found.taken += state == "03" ? 1 : 0;
            found.queued += state == "02" ? 1 : 0;
        }
        return found;
    }

    qtest::TempHome home;
    ThrowawayIdentity ours;
    ThrowawayIdentity theirs;
    fs::path bin = home.root() / "bin";
    fs::path apps = home.root() / "Applications";
    fs::path log = home.root() / "xcode-select.log";
    fs::path pause = home.root() / "pause";
    fs::path socket = home.root() / "helper.sock";
    fs::path daemon, app, xcodeSelect;
    std::unique_ptr<qtest::Process> activator;
};

} // namespace

TEST_F(PrivilegedDaemon, ASignedClientGetsItsReply) {
    startDaemon(daemon);
    EXPECT_EQ(call(app, "select", xcode()), "ok");
    EXPECT_EQ(logText(), "start " + xcode() + "/Contents/Developer\nend\n");
    EXPECT_EQ(call(app, "select", (apps / "Other.app").native()), "failed: xcode-select: error: no good");
    EXPECT_EQ(call(app, "select", xcode() + "/"), "failed: " + xcode() + "/ is not an app in " + apps.native());
    // Here the first launch stops at its startup-disk check and moves nothing.
    std::string firstLaunch = call(app, "firstLaunch", xcode());
    EXPECT_TRUE(firstLaunch.starts_with("failed: ") && firstLaunch.ends_with("Xcode is not on the startup disk"))
        << firstLaunch;
    EXPECT_TRUE(fs::is_directory(apps / "Xcode.app/Contents/Developer"));
}

TEST_F(PrivilegedDaemon, AForeignExecutableIsRefusedBeforeItsRequestIsRead) {
    fs::path unsigned_ = copy("quillfen-privileged-client-testbed", "unsigned");
    fs::path otherIdentifier = copy("quillfen-privileged-client-testbed", "other-identifier");
    ours.sign(otherIdentifier, std::string(PrivilegedService::helperIdentifier));
    fs::path otherCertificate = copy("quillfen-privileged-client-testbed", "other-certificate");
    theirs.sign(otherCertificate, std::string(PrivilegedService::appIdentifier));
    fs::path tampered = copy("quillfen-privileged-client-testbed", "tampered");
    ours.sign(tampered, std::string(PrivilegedService::appIdentifier));
    std::ofstream(tampered, std::ios::app) << "changed after signing";
    startDaemon(daemon);
    fs::path huge = copy("quillfen-privileged-client-testbed", "huge");
    ours.sign(huge, std::string(PrivilegedService::appIdentifier));
    fs::resize_file(huge, CodeSignature::kMaxExecutable + 1);
    for (const auto& client : {unsigned_, otherIdentifier, otherCertificate, tampered, huge}) {
        std::string answer = call(client, "select", xcode());
        EXPECT_TRUE(answer.starts_with("failed: Quillfen's helper did not answer: ")) << client << ": " << answer;
    }
    EXPECT_EQ(logText(), "") << "a refused client's step ran";
    EXPECT_EQ(call(app, "select", xcode()), "ok");
}

TEST_F(PrivilegedDaemon, TwoRequestsAtOnceAreServedOneAfterTheOther) {
    qtest::writeFile(pause, "1");
    startDaemon(daemon);
    qtest::Process first({.argv = {app.native(), "call", socket.native(), "select", xcode()}});
    qtest::Process second({.argv = {app.native(), "call", socket.native(), "select", xcode()}});
    EXPECT_EQ(first.finish().out, "ok\n");
    EXPECT_EQ(second.finish().out, "ok\n");
    const std::string one = "start " + xcode() + "/Contents/Developer\nend\n";
    EXPECT_EQ(logText(), one + one);
}

TEST_F(PrivilegedDaemon, ItExitsByItselfAfterItsIdleTime) {
    startDaemon(daemon, 300);
    EXPECT_EQ(call(app, "select", xcode()), "ok");
    ASSERT_TRUE(qtest::waitUntil([&] { return activator->hasExited(); })) << "the daemon stayed";
    auto outcome = activator->finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // The next client finds nobody listening until systemd starts a new daemon.
    EXPECT_TRUE(call(app, "select", xcode()).starts_with("failed: Quillfen's helper did not answer: "));
}

TEST_F(PrivilegedDaemon, AnUnsignedDaemonPrintsItsRefusalAndExitsWithOne) {
    fs::path unsignedDaemon = copy("quillfen-privileged", "unsigned-daemon");
    for (const auto& program : {unsignedDaemon, copy("quillfen-privileged-testbed", "unsigned-testbed")}) {
        qtest::Process process({.argv = {program.native()}});
        auto outcome = process.finish();
        EXPECT_EQ(outcome.exitCode, 1) << program;
        EXPECT_EQ(outcome.err, quillfen::privileged::daemon::kRefusal) << program;
        EXPECT_EQ(outcome.out, "") << program;
    }
    EXPECT_EQ(std::string(quillfen::privileged::daemon::kRefusal),
              "quillfen-privileged: not signed with a certificate; refusing to run\n");
}

TEST_F(PrivilegedDaemon, BadInputLeavesItServingTheNextGoodRequest) {
    qtest::writeFile(pause, "0.5");
    // The request time leaves the app room to check the daemon's program after its hello,
    // also on a busy machine.
    startDaemon(daemon, 60'000, 5'000);
    const std::string request =
        quillfen::privileged::encodeRequest({.method = quillfen::privileged::Method::selectXcode, .app = xcode()});
    // Not the protocol: the connection ends with no reply (after the hello, a line feed)
    // and nothing runs.
    EXPECT_EQ(run(app, {"send", socket.native(), "garbage\n", "keep"}), "got:\n\n");
    EXPECT_EQ(run(app, {"send", socket.native(), request + request, "keep"}), "got:\n\n");
    EXPECT_EQ(logText(), "");
    // A half-written request that stays open does not hold up the others.
    qtest::Process half({.argv = {app.native(), "send", socket.native(), request.substr(0, 20), "keep"}});
    EXPECT_EQ(call(app, "select", xcode()), "ok");
    EXPECT_EQ(half.finish().out, "got:\n\n");
    EXPECT_EQ(run(app, {"send", socket.native(), request.substr(0, 20), "close"}), "");
    // A peer that leaves before its reply: the step still runs to its end.
    fs::remove(log);
    EXPECT_EQ(run(app, {"send", socket.native(), request, "close"}), "");
    EXPECT_EQ(call(app, "select", xcode()), "ok");
    EXPECT_EQ(logText(), "start " + xcode() + "/Contents/Developer\nend\nstart " + xcode() +
                             "/Contents/Developer\nend\n");
    // 10,000 connections opened and dropped by this (unsigned) process, and some by the app.
    for (int i = 0; i < 10'000; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::close(fd);
    }
    run(app, {"flood", socket.native(), "100"});
    // The flood's connections are taken in turn, the last of them from the socket's queue;
    // the call waits until the daemon has let them all go.
    ASSERT_TRUE(qtest::waitUntil([&] {
        const Connections now = connections();
        return now.taken == 0 && now.queued == 0;
    })) << "the daemon kept the flood's connections";
    EXPECT_FALSE(activator->hasExited());
    EXPECT_EQ(call(app, "select", xcode()), "ok");
}

TEST_F(PrivilegedDaemon, ACallerWhoseSignatureFileIsAFifoDoesNotHoldUpTheApp) {
    fs::path fifo = copy("quillfen-privileged-client-testbed", "fifo");
    ASSERT_EQ(::mkfifo(CodeSignature::signaturePath(fifo).c_str(), 0644), 0);
    appServedBeside(fifo);
}

TEST_F(PrivilegedDaemon, AHugeCallerSignedByAnotherCertificateDoesNotHoldUpTheApp) {
    // Sparse: it takes no room, but reading it all would take minutes.
    fs::path huge = copy("quillfen-privileged-client-testbed", "huge");
    theirs.sign(huge, std::string(PrivilegedService::appIdentifier));
    fs::resize_file(huge, 200LL << 30);
    appServedBeside(huge);
}

TEST_F(PrivilegedDaemon, TheSignedAppWithCodeLoadedIntoItIsRefused) {
    const std::string preload = QUILLFEN_TEST_PRELOAD;
    fs::create_directories(home.root() / "lib");
    struct Case {
        const char* name;
        qtest::EnvironmentChanges environment;
    };
    const Case cases[] = {
        {"LD_PRELOAD", {{"LD_PRELOAD", preload}}},
        {"a preload that hides its variable", {{"LD_PRELOAD", preload}, {"QUILLFEN_PRELOAD_HIDES", "1"}}},
        {"LD_AUDIT", {{"LD_AUDIT", preload}}},
        {"LD_LIBRARY_PATH", {{"LD_LIBRARY_PATH", (home.root() / "lib").native()}}},
    };
    startDaemon(daemon);
    for (const auto& c : cases) {
        std::string answer = call(app, "select", xcode(), c.environment);
        EXPECT_EQ(answer, "failed: Quillfen's helper did not answer: the connection ended without a reply") << c.name;
    }
    EXPECT_EQ(logText(), "") << "a step ran for a caller with loaded code";
    EXPECT_EQ(call(app, "select", xcode()), "ok");
}

// Beyond the connections it holds, newcomers wait in the socket's queue for their turn:
// none is closed unheard, and each is let in once the ones before it are done with.
TEST_F(PrivilegedDaemon, ConnectionsBeyondItsFillWaitTheirTurn) {
    startDaemon(daemon, 60'000, 3'000);
    qtest::Process crowd({.argv = {app.native(), "hold", socket.native(), "66"}});
    ASSERT_TRUE(crowd.waitFor(2, "held"));
    EXPECT_EQ(crowd.finish().out, "hellos 66\n");
    EXPECT_EQ(call(app, "select", xcode()), "ok");
}

// Another user's program of any size with a copy of the app's signature file (anyone may
// read it) beside it: each such caller is refused without its program being read, and
// the app is served beside seventy of them.
TEST_F(PrivilegedDaemon, CallersCarryingACopyOfTheAppsSignatureDoNotCrowdOutTheApp) {
    fs::path huge = copy("quillfen-privileged-client-testbed", "huge");
    fs::resize_file(huge, CodeSignature::kMaxExecutable);
    fs::copy_file(CodeSignature::signaturePath(app), CodeSignature::signaturePath(huge));
    startDaemon(daemon);
    qtest::Process crowd({.argv = {huge.native(), "hold", socket.native(), "70"}});
    ASSERT_TRUE(crowd.waitFor(2, "held"));
    EXPECT_EQ(call(app, "select", xcode()), "ok");
    EXPECT_EQ(crowd.finish().out, "hellos 0\n");
    EXPECT_EQ(logText(), "start " + xcode() + "/Contents/Developer\nend\n");
}
