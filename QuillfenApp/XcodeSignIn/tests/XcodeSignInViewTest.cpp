/*
 * Runs the sign-in sheet in a real settings window, against a local HTTPS server in place of the
 * account pages and a fake installer that records what it is given. A test first scripts the
 * server and the installer, then calls make(), which builds the model and the window, and then
 * clicks, runs scripts in the page and waits for the outcome. The certificate authority is shared
 * by the suite, while the home folder, server and installer are new for each test. The final test
 * calls the certificate probe directly, with no window.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <source_location>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/XcodeSignIn/TlsProbe.hpp"
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/tests/FakeInstaller.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "ViewTesting.hpp"

namespace settings = quillfen::settings;
namespace platform = quillfen::platform;
namespace kit = quillfen::kit;
namespace qtest = quillfen::testing;
namespace signin = quillfen::runtimespane::signin;
using namespace quillfen::runtimesclient;
using quillfen::settingswindow::SettingsSection;
using quillfen::settingswindow::SettingsWindow;
using quillfen::xcodesignin::XcodeSignIn;
using json = nlohmann::json;
namespace viewtest = quillfen::ui::viewtest;

namespace {

// Runs the model's tasks on the thread that made this object. They are queued even when posted
// from that same thread, so a task never runs inside the call that posted it. Tasks still queued
// when `context_` is destroyed are dropped.
class QtMain : public platform::Executor {
public:
    void post(std::function<void()> task) override {
        QMetaObject::invokeMethod(&context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
    }

private:
    QObject context_;
};

// Several turns, because an event handled in one can queue another for the next. It does not wait
// for work that has yet to report back, such as a page load or an installer run: that takes
// waitFor.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
    }
}

// The session cookie's value: it must reach the installer's standard input and nothing
// else.
const std::string secret = "s3ss10n-" + std::to_string(::getpid());

// The web engine trusts certificates through the NSS database in the home folder.
void trustInNss(const std::filesystem::path& home, const std::filesystem::path& caFile) {
    // certutil first makes the database with an empty password, then adds the authority. The trust
    // "C,," accepts it as an issuer of TLS server certificates and for nothing else. A failed
    // ASSERT returns only from this function, so the caller wraps it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    auto db = home / ".pki/nssdb";
    std::filesystem::create_directories(db);
    auto run = [](std::vector<std::string> argv) {
        return qtest::Process({.argv = std::move(argv)}).finish().exitCode;
    };
    ASSERT_EQ(run({"/usr/bin/certutil", "-N", "-d", "sql:" + db.string(), "--empty-password"}), 0);
    ASSERT_EQ(run({"/usr/bin/certutil", "-A", "-d", "sql:" + db.string(), "-t", "C,,", "-n", "Quillfen test CA", "-i",
                   caFile.string()}),
              0);
}

class SignInSheet : public ::testing::Test {
protected:
    // The web engine reads its trust store once per process, from the home of the test
    // that loads the first page, so every test's server shows a certificate of one
    // authority.
    static inline std::unique_ptr<qtest::TempHome> caHome;
    static inline std::unique_ptr<qtest::TestCa> sharedCa;
    // The authority keeps its files inside caHome, so the folder is made first here and removed
    // last in TearDownTestSuite.
    static void SetUpTestSuite() {
        caHome = std::make_unique<qtest::TempHome>();
        sharedCa = std::make_unique<qtest::TestCa>(caHome->root() / "ca");
    }
    static void TearDownTestSuite() {
        sharedCa.reset();
        caHome.reset();
    }

    qtest::TempHome home;
    // Bound as each fixture is constructed, which is after SetUpTestSuite has made the authority.
    const qtest::TestCa& ca = *sharedCa;
    qtest::HttpsServer server{ca};
    testkit::FakeInstaller fake{home.root() / "fake"};
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
    QtMain main;
    // The model, look and window come after the server, installer, defaults and executor they use,
    // so they are destroyed before them even if a test stops early.
    std::unique_ptr<RuntimesModel> model;
    std::unique_ptr<kit::AppLook> look;
    std::unique_ptr<SettingsWindow> window;
    std::vector<QUrl> openedOutside;

    void SetUp() override {
        kit::KitEnvironment::setAnimationsOffByDefault(true);
        // Has to happen before a page is loaded, since the engine reads its trust store once. A
        // certificate refused then would fail every later test in the process.
        ASSERT_NO_FATAL_FAILURE(trustInNss(home.home(), ca.caFile()));
        // The starting state: no Xcode installed, none current and no session kept, so the pane
        // has a sign-in to offer.
        fake.answer("list", json{{"xcode", json::array()}}.dump());
        fake.answer("current", "[]");
        fake.answer("xcode-session", R"({"signedIn":false})");
        defaults.set(settings::DefaultsKey::runtimesLanguage, "xcode");
    }
    void TearDown() override {
        // The window holds a plain pointer to the model, so it goes first. The turns after it let
        // events left by its teardown run while the model still exists.
        window.reset();
        settle();
        model.reset();
    }
    // Only the loopback address counts as the account's site. The same server reached as
    // "localhost" is therefore a foreign host, which the test of outside links relies on.
    signin::Site site() const {
        return {.domain = "127.0.0.1", .developerHost = "127.0.0.1", .accountPage = server.base() + "/account/"};
    }
    // Call it after the server's and the installer's first answers are set, as opening the window
    // already asks for some of them. It returns once the session state is known, whether signed in
    // or not; before that, appleSignedIn holds no value.
    void make() {
        model = std::make_unique<RuntimesModel>(RuntimesHelper(fake.script(), platform::UserPaths::current()), main,
                                                platform::UserPaths::current());
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        window = std::make_unique<SettingsWindow>(SettingsWindow::Inputs{
            .look = *look,
            .defaults = defaults,
            .desktopDark = false,
            .runtimes = model.get(),
            .offerSignIn = [this](QQmlEngine& engine, quillfen::runtimespane::RuntimesPaneController& runtimes) {
                // Addresses meant for the user's browser are collected in openedOutside, so no
                // real browser starts and a test can check them.
                XcodeSignIn::offer(
                    engine, runtimes, site(), [this](const QUrl& url) { openedOutside.push_back(url); },
                    qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
            }});
        ASSERT_NE(window->root(), nullptr);
        window->window().resize(900, 800);
        window->open(SettingsSection::runtimes);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->appleSignedIn->has_value(); }));
    }
    // Keeps the event loop running until the condition holds, for at most 30 seconds. The default
    // argument is evaluated at the call, so a timeout names the line of the test that waited and
    // not this one. Like any ASSERT in a helper, it ends only the helper, hence the
    // ASSERT_NO_FATAL_FAILURE around its calls.
    void waitFor(const std::function<bool()>& condition, std::source_location from = std::source_location::current()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return condition(); }, 30000)) << "waiting from line " << from.line();
        settle();
    }
    QQuickItem* find(const QString& name) const { return viewtest::findInTree(window->window().contentItem(), name); }
    QQuickItem* popupItem(const QString& name) const { return viewtest::popupItem(window->root(), name); }
    // An item that is not there gives "<missing statusLine>" or the like. A comparison then fails
    // with a readable message, and a wait on the text goes on until the item appears.
    std::string text(const QString& name) const {
        auto* item = find(name);
        return (item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name)).toStdString();
    }
    // Sends a real mouse click to the item's centre in window coordinates, so an item that is
    // covered or scrolled out of the window does not get it. Scroll it into view first.
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window->window(), Qt::LeftButton, {}, at);
        settle();
    }
    // Navigates from inside the page, as a link there would. The script runs in the engine's own
    // time, so the call returns before it has any effect and the caller must wait for one.
    void go(const std::string& script) {
        auto* view = find("signInWebView");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, QString::fromStdString(script))));
    }
    // Pictures are a by-product: EXPECT reports one that could not be taken or saved, and the test
    // goes on.
    void shot(const std::string& name) {
        settle();
        std::filesystem::create_directories(QUILLFEN_ARTEFACTS);
        const QImage image = window->window().grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(QUILLFEN_ARTEFACTS "/") + name)));
    }
    // Headers are a list of pairs and not a map, since one reply may need two Set-Cookie lines.
    static qtest::Reply page(const std::string& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
        qtest::Reply reply = qtest::Reply::ok("<!doctype html><html><body style='font:16px sans-serif'>" + body +
                                              "</body></html>");
        reply.contentType = "text/html";
        reply.headers = std::move(headers);
        return reply;
    }
};

TEST_F(SignInSheet, CapturesTheSessionOnceKeepsOthersOutsideAndShowsAFailedSaveNextTime) {
    // Apple's account page sends a visitor who is not signed in to the sign-in page; once
    // signed in, it sets the session.
    server.script("/account/", {qtest::Reply::redirect("/signin"),
                                page("<h1>Account</h1>", {{"Set-Cookie", "dslang=GB-EN; Path=/; Secure"},
                                                          {"Set-Cookie", "myacinfo=" + secret + "; Path=/; Secure; HttpOnly"}})});
    server.serve("/signin", page("<h1>Sign in with your Apple Account</h1><input placeholder='Email'>"));
    ASSERT_NO_FATAL_FAILURE(make());
    // The sheet is built when it is shown, so there is nothing to find before the click.
    ASSERT_EQ(popupItem("signInSheet"), nullptr);
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("signInHeader") != nullptr && find("signInHeader")->isVisible(); }));
    ASSERT_NE(popupItem("signInSheet"), nullptr);
    EXPECT_TRUE(popupItem("signInSheet")->isVisible());
    EXPECT_EQ(text("statusLine"), "Opening Apple's page…");

    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return text("statusLine").starts_with("Sign in with your Apple Account"); }));
    EXPECT_FALSE(find("signInSpinner")->isVisible());
    EXPECT_NE(text("addressText").find("/signin"), std::string::npos) << text("addressText");
    EXPECT_TRUE(find("lockButton")->isEnabled());
    // The redirect from /account/ to /signin leaves no history entry, so there is no page to go
    // back to.
    EXPECT_FALSE(find("backButton")->isEnabled());
    EXPECT_FALSE(find("signedInCover")->isVisible());
    // One visit has used up the redirect, so the next request for /account/ gets the page that
    // sets the session.
    EXPECT_EQ(server.count("/account/"), 1u);
    // The connection details, with the certificate the server presented.
    ASSERT_NO_FATAL_FAILURE(click(find("lockButton")));
    // The label reads "Issued to: " with nothing after it until the certificate has been read, so
    // its being visible is not enough.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        return find("connectionTitle") && find("connectionTitle")->isVisible() && text("issuedTo") != "Issued to: ";
    }));
    EXPECT_EQ(text("connectionTitle"), "Connection is secure");
    EXPECT_EQ(text("issuedTo"), "Issued to: localhost");
    EXPECT_TRUE(find("showCertificate")->isVisible());
    shot("xcode-sign-in-details.png");
    QTest::keyClick(&window->window(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(*model->signingIn) << "Escape closes the details first";

    // A link off Apple's pages opens in the user's browser; the page stays.
    ASSERT_NO_FATAL_FAILURE(go("location.href = 'https://localhost:" + std::to_string(server.port()) + "/help'"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !openedOutside.empty(); }));
    EXPECT_EQ(openedOutside.front().toString().toStdString(), "https://localhost:" + std::to_string(server.port()) + "/help");
    EXPECT_EQ(text("statusLine"), "localhost opened in your browser: only Apple's pages open here.");
    EXPECT_EQ(server.count("/help"), 0u);
    shot("xcode-sign-in-outside.png");

    // Signed in: the account area sets the session, which goes to the installer once.
    ASSERT_NO_FATAL_FAILURE(go("location.href = '/account/'"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->signingIn; }));
    EXPECT_EQ(model->appleSignedIn->value_or(false), true);
    // Two cookies arrived with the page, yet there is one save.
    EXPECT_EQ(fake.count("--json xcode session set"), 1u);
    const std::string kept = qtest::readFile(fake.folder() / "xcode-session.input");
    // Both cookies go in one header line ended by a newline. The session cookie is HttpOnly, so a
    // script in the page could not have read it: it has to come from the profile's cookies.
    EXPECT_EQ(kept, "dslang=GB-EN; myacinfo=" + secret + "\n");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr; }));

    // Each showing has a browser of its own: signed in again at once, the save fails this
    // time and the sheet goes with the model's error.
    fake.answer("xcode-session", "", 1, "quillfen-runtimes: the Secret Service is not available\n");
    // Setting the flag shows the sheet just as the button does. The new profile starts without
    // cookies, so the session comes from the server again, which repeats its last scripted answer
    // for /account/.
    model->signingIn.set(true);
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->signingIn; }));
    EXPECT_EQ(fake.count("--json xcode session set"), 2u);
    EXPECT_TRUE(model->appleSessionError->has_value());
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr; }));

    // Shown again: the note, and a page that cannot be reached.
    server.serve("/account/", qtest::Reply::redirect("https://127.0.0.1:1/account/"));
    model->signingIn.set(true);
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("signInHeader") != nullptr && find("signInHeader")->isVisible(); }));
    // The error of the previous showing stayed in the model, which is how a new sheet can tell of
    // it.
    EXPECT_TRUE(find("signInFailure")->isVisible());
    EXPECT_EQ(find("signInFailure")->property("title").toString(), "Couldn't keep the session in your keyring");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return text("statusLine").starts_with("Apple's page did not open: "); }));
    EXPECT_FALSE(find("signInSpinner")->isVisible());
    // An error page is not a checked server.
    EXPECT_EQ(viewtest::findInTree(find("lockButton"), "lockSymbol")->property("name").toString().toStdString(),
              "lock.open.fill");
    shot("xcode-sign-in-failed.png");
    ASSERT_NO_FATAL_FAILURE(click(find("signInCancel")));
    // The flag falls at once with the click, while the sheet's items take a few more turns to go.
    EXPECT_FALSE(*model->signingIn);
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr; }));
}

// The lock's details lead to the whole chain the page came with, as the server presented it.
TEST_F(SignInSheet, TheCertificatePanelListsThePagesChain) {
    // No session cookie comes with this page, so the sheet stays open for the panel.
    server.serve("/account/", page("<h1>Sign in with your Apple Account</h1>"));
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return text("statusLine").starts_with("Sign in with your Apple Account"); }));
    ASSERT_NO_FATAL_FAILURE(click(find("lockButton")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        return find("connectionTitle") && find("connectionTitle")->isVisible() && text("issuedTo") != "Issued to: ";
    }));
    ASSERT_TRUE(find("showCertificate")->isVisible());
    ASSERT_NO_FATAL_FAILURE(click(find("showCertificate")));
    // The panel can be visible before its rows are made, so the wait also asks for a summary.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        return popupItem("certificatePanel") && popupItem("certificatePanel")->isVisible() &&
               !viewtest::shownInTree(popupItem("certificatePanel"), "certificateSummary").empty();
    }));
    auto* panel = popupItem("certificatePanel");
    // The expected text comes from the same probe the app uses. This test therefore checks that
    // the panel shows the whole chain in order; whether the probe reads it correctly is for the
    // TlsProbe test.
    const auto chain = quillfen::xcodesignin::probeChain("127.0.0.1", server.port());
    ASSERT_FALSE(chain.empty());
    std::vector<std::string> expected;
    // Five lines for each certificate in the panel's order, which makes shown[2] below the issuer
    // of the first one.
    for (const auto& certificate : chain) {
        expected.push_back(certificate.summary.value_or(certificate.subject));
        expected.push_back("Subject: " + certificate.subject);
        expected.push_back("Issuer: " + certificate.issuer);
        expected.push_back("Valid: " + certificate.notBefore + " – " + certificate.notAfter);
        expected.push_back("SHA-256: " + certificate.sha256);
    }
    std::vector<std::string> shown;
    for (auto* item : viewtest::shownInTree(panel, "certificate")) {
        // The search by "certificate" also finds items with longer names, so only the two kinds
        // that carry text are kept.
        if (item->objectName() == "certificateSummary" || item->objectName() == "certificateField") {
            shown.push_back(item->property("text").toString().toStdString());
        }
    }
    ASSERT_EQ(shown, expected);
    EXPECT_EQ(shown.front(), "localhost");
    EXPECT_NE(shown[2].find("Quillfen test CA"), std::string::npos) << shown[2];
    shot("xcode-sign-in-certificate.png");
    ASSERT_NO_FATAL_FAILURE(click(find("closeCertificate")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !panel->isVisible(); }));
    EXPECT_TRUE(*model->signingIn) << "Done closes only the panel";
}

// With reduce motion the cover and the progress line change at once, with no animation.
TEST_F(SignInSheet, ReduceMotionShowsTheCoverAtOnce) {
    server.script("/account/", {qtest::Reply::redirect("/signin"),
                                page("<h1>Account</h1>", {{"Set-Cookie", "myacinfo=" + secret + "; Path=/; Secure"}})});
    server.serve("/signin", page("<h1>Sign in with your Apple Account</h1>"));
    ASSERT_NO_FATAL_FAILURE(make());
    // The save waits, so the sheet stays on its cover.
    fake.hold("xcode-session");
    auto& environment = kit::KitEnvironment::of(window->engine());
    // SetUp turned animations off for every window. They are turned on again here, so that only
    // reduce motion can be what suppresses them. The environment belongs to the window's engine,
    // so this has to follow make().
    environment.setAnimationsOff(false);
    environment.setReduceMotion(true);
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return text("statusLine").starts_with("Sign in with your Apple Account"); }));
    auto* line = find("progressLine");
    ASSERT_NE(line, nullptr);
    // Read with no further wait: a line still fading out would be somewhere between 0 and 1.
    EXPECT_EQ(line->opacity(), 0) << "loading ended";
    auto* cover = find("signedInCover");
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->opacity(), 0);
    ASSERT_NO_FATAL_FAILURE(go("location.href = '/account/'"));
    // The first turn after the status changed shows the whole cover.
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return text("statusLine") == "Signed in. Keeping the session in your keyring…"; }));
    // A fade that had only just begun would be well below 1 at this point.
    EXPECT_EQ(cover->opacity(), 1);
    EXPECT_TRUE(cover->isVisible());
    shot("xcode-sign-in-reduced-motion-cover.png");
    // Until the held save is let go, signingIn stays true and the wait below would time out.
    fake.release("xcode-session");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->signingIn; }));
}

// An Xcode install that needs the Apple session opens the sign-in; once signed in, the
// install that waited runs.
TEST_F(SignInSheet, AnInstallThatNeedsTheSessionOpensTheSignInAndRunsAfterIt) {
    // One release on offer, which gives the pane the row "releaseRow-16.2" used below.
    fake.answer("list-remote", json::array({{{"version", "16.2"}, {"prerelease", false}, {"aliases", json::array()}}}).dump());
    // Without a kept session the installer asks for the sign-in; with one it installs.
    fake.program("install", "if [ -e \"$dir/xcode-session.input\" ]; then\n"
                            "  echo '{\"event\":\"installed\",\"version\":\"16.2\"}'; exit 0\n"
                            "fi\n"
                            "echo '{\"event\":\"error\",\"message\":\"sign in\",\"code\":\"apple-sign-in-required\"}'\n"
                            "exit 3\n");
    server.script("/account/", {qtest::Reply::redirect("/signin"),
                                page("<h1>Account</h1>", {{"Set-Cookie", "myacinfo=" + secret + "; Path=/; Secure"}})});
    server.serve("/signin", page("<h1>Sign in with your Apple Account</h1>"));
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("releaseRow-16.2") != nullptr; }));
    auto* install = viewtest::findInTree(find("releaseRow-16.2"), "installButton");
    ASSERT_NE(install, nullptr);
    // The click lands at a position in the window, so the row has to be scrolled there first.
    viewtest::scrollIntoView(find("page"), install);
    ASSERT_NO_FATAL_FAILURE(click(install));
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("signInHeader") != nullptr && find("signInHeader")->isVisible(); }));
    // The first run has already ended with the sign-in error. The model keeps its version aside,
    // to be run again once there is a session.
    EXPECT_EQ(fake.count("--json install"), 1u);
    EXPECT_EQ(model->installAfterSignIn(), "16.2");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return text("statusLine").starts_with("Sign in with your Apple Account"); }));
    shot("xcode-sign-in-for-install.png");

    ASSERT_NO_FATAL_FAILURE(go("location.href = '/account/'"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->signingIn; }));
    // A second run alone would only show that the install had started; the empty list shows that
    // it has ended too. It takes the script's other branch because saving the session left
    // xcode-session.input behind.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return fake.count("--json install") == 2u && model->installs->empty(); }));
    EXPECT_EQ(model->appleSignedIn->value_or(false), true);
    // The version kept aside is cleared once used, and the first run's demand for a sign-in is not
    // left behind as an error.
    EXPECT_EQ(model->installAfterSignIn(), std::nullopt);
    EXPECT_FALSE(model->errors->contains(RuntimeTool::xcode));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr; }));
}

// However the sheet goes, the settings window it was over is put back inside its screen.
TEST_F(SignInSheet, TheWindowIsFittedOntoItsScreenWhenTheSheetGoes) {
    server.serve("/account/", page("<h1>Sign in with your Apple Account</h1>"));
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("signInHeader") != nullptr && find("signInHeader")->isVisible(); }));
    const QRect screen = window->window().screen()->availableGeometry();
    // Too large for the screen and shifted as well: on a 1280 by 720 screen at 0,0 it becomes 1580
    // by 920 at 40,30, past the right and bottom edges.
    window->window().setGeometry(screen.x() + 40, screen.y() + 30, screen.width() + 300, screen.height() + 200);
    settle();
    // A window manager may refuse such a size, and then the check at the end would pass without
    // proving anything.
    ASSERT_GT(window->window().width(), screen.width());
    ASSERT_NO_FATAL_FAILURE(click(find("signInCancel")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr; }));
    EXPECT_TRUE(screen.contains(window->window().geometry()))
        << window->window().x() << "," << window->window().y() << " " << window->window().width() << "x"
        << window->window().height() << " on " << screen.width() << "x" << screen.height();
}

// This authority is new and was not added to a trust store. The chain is read all the same,
// because the probe does not verify it.
TEST(TlsProbe, ReadsTheChainAServerPresents) {
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    auto chain = quillfen::xcodesignin::probeChain("127.0.0.1", server.port());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0].summary, "localhost");
    EXPECT_NE(chain[0].issuer.find("Quillfen test CA"), std::string::npos);
    // A SHA-256 digest has 32 bytes: 64 hex digits and 31 colons between them make 95 characters.
    EXPECT_EQ(chain[0].sha256.size(), 32u * 3 - 1);
    // Nothing listens on port 1.
    EXPECT_TRUE(quillfen::xcodesignin::probeChain("127.0.0.1", 1).empty());
}

} // namespace
