// The app's answers on the settings channel, asked over a private session bus as the
// command-line tool asks them.
#include "QuillfenApp/Integration/AppRequests.hpp"
#include "QuillfenCaret/Accessibility.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using settings::AppRequest;
using settings::SettingsChannel;
using settings::SettingsChannelError;
using ::testing::HasSubstr;

// Both ends of the channel run in one test program: one bus connection owns the app's name and
// answers through AppRequests, and a second one asks. The tests compare each reply with the
// autostart file under a temporary home, so a reply that disagrees with the disk fails. Errors
// come back as text with a prefix, which lets failures be compared like ordinary answers.
constexpr std::chrono::seconds askTimeout{10};
constexpr const char* appID = "dev.quillfen.Quillfen";

class TrustedDesktop : public caret::Accessibility {
public:
    bool isTrusted() override { return true; }
    caret::AXElementRef application(std::int32_t) override { return nullptr; }
};

class AppRequestsTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::DbusSession bus;
    // Members are built in the order they are declared, so both connections are opened after the
    // home and the bus. Either pointer may be null, which is why each test asserts them before
    // use.
    std::shared_ptr<platform::NotificationCenter> appSide = platform::NotificationCenter::connectSession();
    std::shared_ptr<platform::NotificationCenter> toolSide = platform::NotificationCenter::connectSession();
    fs::path entry = home.config() / "autostart/dev.quillfen.Quillfen.desktop";

    // The app answering with answers, under the app's bus name.
    SettingsChannel::Observation answer(const std::shared_ptr<AppRequests>& answers) {
        // The observer is in place before the name is claimed, so whoever can find the app by name
        // already gets an answer. The tests keep the returned observation in a local until they
        // end.
        auto observation = AppRequests::observe(SettingsChannel(appSide, home.paths()), answers);
        EXPECT_TRUE(appSide->requestName(appID));
        return observation;
    }
    // The answer's text, or the error's prefixed with "error: ".
    std::string ask(AppRequest request) {
        try {
            return SettingsChannel(toolSide, home.paths()).ask(request, askTimeout);
        } catch (const SettingsChannelError& error) {
            // A timeout or another kind of failure is reported here, but the text is still
            // returned, so the caller's comparison shows it too.
            EXPECT_EQ(error.kind(), SettingsChannelError::Kind::app);
            return std::string("error: ") + error.what();
        }
    }
};

TEST_F(AppRequestsTest, TheFourRequestsKeepTheAutostartEntry) {
    ASSERT_TRUE(appSide && toolSide);
    auto answers = std::make_shared<AppRequests>(platform::LoginItem(home.paths(), appID), "/opt/Quill fen/Quillfen");
    auto observation = answer(answers);
    struct Step {
        AppRequest request;
        std::string answer;
        bool entry;
    };
    // The steps share one entry and each starts from what the last one left. Enabling twice
    // answers "on" both times and disabling twice answers "off", so a repeated request is not an
    // error.
    const std::vector<Step> steps = {
        {AppRequest::openAtLogin, "off", false},       {AppRequest::accessibility, "not granted", false},
        {AppRequest::enableOpenAtLogin, "on", true},   {AppRequest::openAtLogin, "on", true},
        {AppRequest::enableOpenAtLogin, "on", true},   {AppRequest::disableOpenAtLogin, "off", false},
        {AppRequest::disableOpenAtLogin, "off", false}, {AppRequest::openAtLogin, "off", false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(ask(step.request), step.answer) << settings::rawValue(step.request);
        EXPECT_EQ(fs::exists(entry), step.entry) << settings::rawValue(step.request);
        if (step.request == AppRequest::enableOpenAtLogin) {
            // The path holds a space, so without the quotes the desktop would split it into a
            // program and an argument.
            EXPECT_THAT(qtest::readFile(entry), HasSubstr("\nExec=\"/opt/Quill fen/Quillfen\"\n"));
        }
    }
    // The same shared object is changed while it is being observed, and the next request sees it.
    answers->setAccessibility(std::make_shared<TrustedDesktop>());
    EXPECT_EQ(ask(AppRequest::accessibility), "granted");
}

TEST_F(AppRequestsTest, AFailedChangeAndAQuittingAppAnswerWithErrors) {
    ASSERT_TRUE(appSide && toolSide);
    // Written as it stands, the line break would end the Exec line and let the rest of the path
    // start a line of its own in the entry.
    auto answers = std::make_shared<AppRequests>(platform::LoginItem(home.paths(), appID), "/opt/Quillfen\n[Hidden]");
    auto observation = answer(answers);
    EXPECT_EQ(ask(AppRequest::enableOpenAtLogin),
              "error: the app's path holds control characters, so no login item was written");
    EXPECT_FALSE(fs::exists(entry));
    // A folder where the entry goes cannot be removed as an entry.
    fs::create_directories(entry / "inside");
    // The folder is not empty, so removing it fails. The end of the message is the system's
    // reason, so the start is all that is compared.
    EXPECT_THAT(ask(AppRequest::disableOpenAtLogin), ::testing::StartsWith("error: remove " + entry.string() + ": "));
    EXPECT_EQ(ask(AppRequest::openAtLogin), "off") << "the last failure does not stick";

    answers.reset(); // the delegate is being taken down
    // The observation is still alive, but it must not own the answers: once the test's pointer is
    // gone, the request gets this error.
    EXPECT_EQ(ask(AppRequest::openAtLogin), "error: Quillfen is quitting");
}

} // namespace
} // namespace quillfen::app
