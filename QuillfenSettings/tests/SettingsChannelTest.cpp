/*
 * Checks the request, reply and change notifications that a settings client and the running app
 * exchange over a D-Bus session. The fixture provides a home, a bus and the client's channel,
 * while the peer program plays the app in several roles: answering, silent, replying twice or
 * forging a reply. A test waits for the peer's "ready" line before it asks, since an earlier
 * request could find nobody owning the app's name. Notification handlers run while the test thread
 * is blocked waiting, so lists shared with it are guarded by a mutex and awaited through a
 * condition variable. Other tests need no bus and cover names, the launch command and ids.
 */
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenSettings/AppDefaults.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "PeerProcess.hpp"
#include "testing/DbusSession.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen;
using settings::AppRequest;
using settings::SettingsChannel;
using settings::SettingsChannelError;
using settings::testing::PeerProcess;
using settings::testing::runPeer;

namespace {

constexpr std::chrono::seconds askTimeout{3};

// Collects notifications of some names until the one it waits for arrives.
class Spy {
public:
    // The handlers capture this, so a Spy has to stay where it was built; its mutex member already
    // rules out copying and moving.
    Spy(const std::shared_ptr<platform::NotificationCenter>& center, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            observations_.push_back(center->observe(name, [this](const platform::Notification& n) {
                std::lock_guard guard(lock_);
                seen_.push_back(n);
                changed_.notify_all();
            }));
        }
    }
    // Waits (at most a long while, so a broken test ends) until `count` have arrived.
    std::vector<platform::Notification> waitFor(std::size_t count) {
        std::unique_lock guard(lock_);
        // The condition is checked before sleeping, so notifications that came earlier count too
        // and a stray wake-up is ignored. After a timeout the shorter list is returned, which is
        // why callers assert the size before they index. The copy is made while the lock is still
        // held.
        changed_.wait_for(guard, std::chrono::seconds(30), [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<platform::Notification> seen_;
    // Declared last and so destroyed first: the observations end before the list, condition
    // variable and mutex that their handlers use.
    std::vector<platform::NotificationCenter::Observation> observations_;
};

// Runs an ask that is meant to fail and returns the kind of its error, with the message copied to
// text when a pointer is given.
SettingsChannelError::Kind failureOf(const SettingsChannel& channel, AppRequest request, std::string* text = nullptr) {
    try {
        channel.ask(request, askTimeout);
    } catch (const SettingsChannelError& e) {
        if (text) {
            *text = e.what();
        }
        return e.kind();
    }
    // ADD_FAILURE marks the test as failed but carries on, so some kind must still be returned.
    // That kind may happen to be the one the caller expects; the recorded failure is what counts.
    ADD_FAILURE() << "the ask succeeded";
    return SettingsChannelError::Kind::app;
}

// The order of the members matters: the home and the bus come up before the connection, and the
// channel uses both the connection and the home's paths. They are destroyed in reverse, so the
// channel and its connection go before the bus.
class SettingsChannelTest : public ::testing::Test {
protected:
    quillfen::testing::TempHome home;
    quillfen::testing::DbusSession bus;
    std::shared_ptr<platform::NotificationCenter> center = platform::NotificationCenter::connectSession();
    SettingsChannel channel{center, home.paths()};

    // A fatal failure in SetUp keeps the test body from running, so the tests can use center
    // without checking it for null.
    void SetUp() override { ASSERT_TRUE(center); }
};

} // namespace

TEST_F(SettingsChannelTest, TheAppAnswersARequest) {
    EXPECT_FALSE(channel.appIsRunning());
    PeerProcess app({"responder", "on"});
    ASSERT_EQ(app.readLine(), "ready");
    EXPECT_TRUE(channel.appIsRunning());
    // The peer puts the request's name into its reply, so the two asks show that each answer
    // belongs to its own request.
    EXPECT_EQ(channel.ask(AppRequest::openAtLogin, askTimeout), "on:openAtLogin");
    EXPECT_EQ(channel.ask(AppRequest::accessibility, askTimeout), "on:accessibility");
    std::string text;
    // Here the app did answer, but with an error: the kind sets it apart from no owner or no
    // answer, and the message is the app's own.
    EXPECT_EQ(failureOf(channel, AppRequest::enableOpenAtLogin, &text), SettingsChannelError::Kind::app);
    EXPECT_EQ(text, "the login item could not be registered");
    EXPECT_EQ(app.stop(), 0);
}

TEST_F(SettingsChannelTest, NoOwnerFailsAtOnceAndPostsNothing) {
    // A connection of its own lets the spy watch what the channel sends from outside.
    auto spyCenter = platform::NotificationCenter::connectSession();
    Spy spy(spyCenter, {SettingsChannel::requestName, SettingsChannel::changedName});
    std::string text;
    EXPECT_EQ(failureOf(channel, AppRequest::openAtLogin, &text), SettingsChannelError::Kind::appNotRunning);
    // Only the start is compared, because the command that follows contains a path.
    EXPECT_TRUE(text.starts_with("Quillfen is not running: open it first (setsid -f ")) << text;
    // Signals from one sender arrive in order: a request would come before this marker.
    channel.postChanged({"marker"});
    // One arrival is enough: a request posted by the failed ask would have come first and taken
    // the place of the marker.
    auto seen = spy.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, SettingsChannel::changedName);
}

TEST(SettingsChannelNoBus, AppCountsAsNotRunning) {
    quillfen::testing::TempHome home;
    // The address names a socket in the temporary folder that nobody listens on, and the runtime
    // folder is moved there as well, so that no session bus is found by its usual location. The
    // fixture is not used, since it would start a bus.
    home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.tmp() / "no-bus").string());
    home.setEnv("XDG_RUNTIME_DIR", home.tmp().string());
    auto center = platform::NotificationCenter::connectSession();
    EXPECT_EQ(center, nullptr);
    // A channel has to work with a null center: the app counts as not running, posting changes
    // simply returns, and observing gives an empty observation.
    SettingsChannel channel(center, home.paths());
    EXPECT_FALSE(channel.appIsRunning());
    EXPECT_EQ(failureOf(channel, AppRequest::accessibility), SettingsChannelError::Kind::appNotRunning);
    channel.postChanged({"app.colors"});
    auto observation = channel.observeChanged([](const std::vector<std::string>&) {});
    EXPECT_FALSE(observation);
}

TEST_F(SettingsChannelTest, ASilentOwnerGivesNoAnswer) {
    // This peer owns the name but never replies, so the failure is a missing answer and not a
    // missing app.
    PeerProcess app({"silent"});
    ASSERT_EQ(app.readLine(), "ready");
    std::string text;
    EXPECT_EQ(failureOf(channel, AppRequest::openAtLogin, &text), SettingsChannelError::Kind::noAnswer);
    EXPECT_EQ(text, "Quillfen did not answer: try again, or quit and open it again");
}

TEST_F(SettingsChannelTest, TheFirstOfTwoRepliesWins) {
    PeerProcess app({"twice", "first", "second"});
    ASSERT_EQ(app.readLine(), "ready");
    EXPECT_EQ(channel.ask(AppRequest::openAtLogin, askTimeout), "first");
    // The extra reply to the ask before must not be taken for the answer to this one, so the
    // result is again "first".
    EXPECT_EQ(channel.ask(AppRequest::openAtLogin, askTimeout), "first");
}

TEST_F(SettingsChannelTest, AReplyWithoutValueOrError) {
    PeerProcess app({"bare"});
    ASSERT_EQ(app.readLine(), "ready");
    std::string text;
    // A reply that carries neither a value nor an error still counts as the app's failure, with a
    // general text in place of its own.
    EXPECT_EQ(failureOf(channel, AppRequest::openAtLogin, &text), SettingsChannelError::Kind::app);
    EXPECT_EQ(text, "Quillfen could not answer");
}

TEST_F(SettingsChannelTest, AReplyFromAnotherProcessIsIgnored) {
    PeerProcess impostor({"impostor", "forged"});
    ASSERT_EQ(impostor.readLine(), "ready");
    // With no owner the impostor is never asked.
    EXPECT_EQ(failureOf(channel, AppRequest::openAtLogin), SettingsChannelError::Kind::appNotRunning);
    // The app answers only after it has seen the impostor's reply go by.
    PeerProcess app({"after-impostor", "genuine"});
    ASSERT_EQ(app.readLine(), "ready");
    // Both replies answer the same request and the forged one goes by first, so taking the
    // earliest would give "forged". The sender has to be compared with the owner of the app's
    // name.
    EXPECT_EQ(channel.ask(AppRequest::accessibility, askTimeout), "genuine");
}

TEST_F(SettingsChannelTest, TheAppDoesNotSeeItselfAsAnotherCopy) {
    // The name is taken on the channel's own connection, which must not count as another copy; the
    // same name seen from a second connection does.
    ASSERT_TRUE(center->requestName(settings::DefaultsKey::appID));
    EXPECT_FALSE(channel.appIsRunning());
    auto other = platform::NotificationCenter::connectSession();
    EXPECT_TRUE(SettingsChannel(other, home.paths()).appIsRunning());
    // The staging flavour counts as well.
    ASSERT_TRUE(center->releaseName(settings::DefaultsKey::appID));
    EXPECT_FALSE(SettingsChannel(other, home.paths()).appIsRunning());
    ASSERT_TRUE(center->requestName(settings::DefaultsKey::stagingAppID));
    EXPECT_TRUE(SettingsChannel(other, home.paths()).appIsRunning());
}

TEST_F(SettingsChannelTest, ChangedKeysReachTheObserver) {
    // The handler captures these by reference, so they are declared before the observation and
    // outlive it.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<std::string>> seen;
    auto observation = channel.observeChanged([&](const std::vector<std::string>& keys) {
        std::lock_guard guard(lock);
        seen.push_back(keys);
        arrived.notify_all();
    });
    ASSERT_TRUE(observation);
    // runPeer returns once the peer has ended, so its post comes before the two below and its keys
    // are expected in seen[0].
    ASSERT_EQ(runPeer({"post-changed", "app.colors", "prompt.symbol"}), 0);
    auto other = platform::NotificationCenter::connectSession();
    // "keys" holding a single text, or missing, gives the empty list.
    other->post(SettingsChannel::changedName, {{"keys", std::string("app.colors")}});
    other->post(SettingsChannel::changedName, {});
    std::unique_lock guard(lock);
    arrived.wait_for(guard, std::chrono::seconds(30), [&] { return seen.size() >= 3; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"app.colors", "prompt.symbol"}));
    EXPECT_TRUE(seen[1].empty());
    EXPECT_TRUE(seen[2].empty());
}

TEST_F(SettingsChannelTest, MalformedRequestsGetNoReply) {
    auto app = platform::NotificationCenter::connectSession();
    // The app's side runs in this process on a connection of its own. Requests are posted by hand
    // and not through ask, so that malformed ones can be sent.
    SettingsChannel appSide(app, home.paths());
    int handled = 0;
    auto observation = appSide.observeRequests([&](AppRequest) {
        ++handled;
        return std::string("on");
    });
    Spy spy(center, {SettingsChannel::replyName});
    // The first request is spelled with a capital O and matches no raw value, the second has no id
    // to reply to, and only the third is complete.
    center->post(SettingsChannel::requestName, {{"id", std::string("A")}, {"request", std::string("OpenAtLogin")}});
    center->post(SettingsChannel::requestName, {{"request", std::string("openAtLogin")}});
    center->post(SettingsChannel::requestName, {{"id", std::string("B")}, {"request", std::string("openAtLogin")}});
    // The three posts come from one connection and arrive in order, so a reply to either of the
    // first two would be seen before the one for B.
    auto seen = spy.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<std::string>(seen[0].userInfo.at("id")), "B");
    EXPECT_EQ(std::get<std::string>(seen[0].userInfo.at("value")), "on");
    // The reply carries the handler's return value, so the handler has finished by the time the
    // count is read here.
    EXPECT_EQ(handled, 1);
}

TEST(Notifications, NamesMapToSignals) {
    using platform::signalOfNotification;
    // The last dot divides the name: what stands before it is the D-Bus interface, what follows is
    // the signal.
    EXPECT_EQ(signalOfNotification("dev.quillfen.settings.changed"),
              (std::pair<std::string, std::string>{"dev.quillfen.settings", "changed"}));
    EXPECT_EQ(signalOfNotification("dev.quillfen.input.caret.request"),
              (std::pair<std::string, std::string>{"dev.quillfen.input.caret", "request"}));
    // An interface needs at least two elements, so "dev.changed" is too short. Empty elements, a
    // leading digit and a dash are refused as well.
    for (const char* bad : {"changed", "dev.changed", "dev..x.y", "dev.quillfen.9x", "dev.quillfen.a-b", "", "a.b."}) {
        EXPECT_EQ(signalOfNotification(bad), std::nullopt) << bad;
    }
}

// Outside a bundle the not-running message names the installed app under the home of
// the paths given, whatever this process's HOME says.
TEST(SettingsChannelLaunch, NamesTheInstalledAppUnderTheHomeOfThePathsPassedIn) {
    quillfen::testing::TempHome processHome;
    const platform::UserPaths paths(platform::Environment{{"HOME", "/home/o'neil"}});
    // A single quote cannot stand inside single-quoted shell text, so it becomes '\'' : close the
    // quotes, add an escaped quote, open them again. The path in o'neil's home thus stays one word
    // for the shell.
    EXPECT_EQ(settings::appLaunchCommand(paths),
              "setsid -f '/home/o'\\''neil/.local/opt/Quillfen.app/Contents/MacOS/Quillfen'");
    EXPECT_EQ(SettingsChannelError::appNotRunning(paths).description(),
              "Quillfen is not running: open it first (" + settings::appLaunchCommand(paths) + ")");
}

TEST(SettingsChannelIDs, UpperCaseUUIDs) {
    std::string a = settings::makeUUID();
    // The length is 32 hexadecimal digits and four dashes. Index 14 starts the third group, after
    // 8 digits, a dash, 4 digits and a dash, and holds the version, 4 for a random UUID.
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    for (char c : a) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << a;
    }
    EXPECT_NE(a, settings::makeUUID());
}

TEST_F(SettingsChannelTest, ObserversStopWhenTheirObservationGoes) {
    std::atomic<int> selfRemoving{0};
    std::atomic<int> removed{0};
    // Declared before it is assigned so that the handler can capture it by reference and reset it.
    // The center has to cope with an observation that ends while its own handler is running.
    platform::NotificationCenter::Observation self;
    self = center->observe("dev.quillfen.test.ping", [&](const platform::Notification&) {
        ++selfRemoving;
        self.reset(); // from inside its own handler
    });
    auto gone = center->observe("dev.quillfen.test.ping", [&](const platform::Notification&) { ++removed; });
    gone.reset();
    auto other = platform::NotificationCenter::connectSession();
    Spy spy(center, {"dev.quillfen.test.pong"});
    // Both pings go out before the pong on the same connection, so once the pong is seen they have
    // gone by. A count of 1 then means that the second ping no longer reached the handler that
    // removed itself.
    other->post("dev.quillfen.test.ping", {});
    other->post("dev.quillfen.test.ping", {});
    other->post("dev.quillfen.test.pong", {{"list", std::vector<std::string>{"a", "b"}}});
    auto seen = spy.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<std::vector<std::string>>(seen[0].userInfo.at("list")), (std::vector<std::string>{"a", "b"}));
    // The sender is the unique bus name of the connection that posted, and the bus can tell which
    // user it belongs to.
    EXPECT_EQ(seen[0].sender, other->uniqueName());
    EXPECT_EQ(selfRemoving.load(), 1);
    EXPECT_EQ(removed.load(), 0);
    EXPECT_EQ(center->connectionUid(other->uniqueName()), ::getuid());
    // A name without dots cannot be split into interface and signal, so post reports failure.
    EXPECT_FALSE(center->post("nodots", {}));
}
