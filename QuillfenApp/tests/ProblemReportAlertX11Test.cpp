// The problem-report alert on a real X server with a window manager: its texts and
// buttons as drawn, and which link each answer hands to the desktop.
#include "QuillfenApp/ProblemReportAlert.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/TempHome.hpp"

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
using kit::ProblemReport;

// Shared by both tests and never changed. Its version and system come back in the mail text
// expected further down: "Quillfen 1.4 (140), Linux 6.1".
const ProblemReport report = ProblemReport::make("", "", "1.4 (140)", "Linux 6.1", "/home/ann");

// Answers the alert once it is on screen; the alert's own loop runs meanwhile.
class Answer {
public:
    // Must be made before show(), which does not return until the alert is answered: the timer
    // ticks inside the alert's loop. The connection captures this, and ends with the timer it
    // belongs to.
    explicit Answer(std::function<void(QQuickWindow&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QQuickWindow* window = ProblemReportAlert::shown();
            // A window that is not yet exposed, or has no Cancel button yet, is left for the next
            // tick.
            if (!window || !window->isExposed() || !window->findChild<QQuickItem*>("alertCancel")) {
                return;
            }
            // Stopped before acting, so that a tick arriving while the answer is handled can't
            // answer a second time.
            timer_.stop();
            act_(*window);
        });
        timer_.start(20);
    }

private:
    std::function<void(QQuickWindow&)> act_;
    QTimer timer_;
};

// The assertion returns from this function only. A caller that must not go on after a missing
// button wraps the call in ASSERT_NO_FATAL_FAILURE.
void click(QQuickWindow& window, const char* button) {
    auto* item = window.findChild<QQuickItem*>(button);
    ASSERT_TRUE(item) << button;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Asks Qt for its windows instead of asking the alert, so a window that the alert has forgotten
// but not closed is still found.
bool alertOnScreen() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == QString::fromUtf8(ProblemReportAlert::message)) {
            return true;
        }
    }
    return false;
}

TEST(ProblemReportAlert, ShowsItsTextsAndEachAnswerOpensItsLink) {
    struct Case {
        const char* button;
        ProblemReportAlert::Choice choice;
        std::vector<std::string> opened;
    };
    // For Cancel the list of links is empty: the opener must not be called at all.
    const std::vector<Case> cases{
        {"alertGitHub", ProblemReportAlert::Choice::github, {report.issueURL()}},
        {"alertEmail", ProblemReportAlert::Choice::email, {report.mailURL()}},
        {"alertCancel", ProblemReportAlert::Choice::cancel, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        Answer answer([&](QQuickWindow& window) { click(window, c.button); });
        // The second argument takes the link in place of the desktop, so no browser starts and the
        // test sees exactly what would be opened.
        const auto choice = ProblemReportAlert::show(report, [&](const std::string& url) { opened.push_back(url); });
        EXPECT_EQ(choice, c.choice) << c.button;
        EXPECT_EQ(opened, c.opened) << c.button;
        EXPECT_EQ(ProblemReportAlert::shown(), nullptr);
        // Closing may leave events queued; they get their turn before the search for a leftover
        // window.
        QCoreApplication::processEvents();
        EXPECT_FALSE(alertOnScreen()) << "no window is left behind after " << c.button;
    }
    // If the two links were equal, the cases above could not tell the GitHub answer from the email
    // one.
    EXPECT_NE(report.issueURL(), report.mailURL());

    // Its texts, the buttons in order, and the window manager's close as Cancel.
    std::vector<std::string> opened;
    // Filled inside the callback, while the alert is still up. The null check after show() also
    // proves that the callback got as far as taking the picture.
    QImage shot;
    Answer answer([&](QQuickWindow& window) {
        QQuickWindow* root = &window;
        EXPECT_EQ(window.title().toStdString(), "Report a Problem");
        EXPECT_EQ(root->findChild<QQuickItem*>("alertMessage")->property("text").toString().toStdString(), "Report a Problem");
        EXPECT_EQ(root->findChild<QQuickItem*>("alertInformative")->property("text").toString().toStdString(),
                  "On GitHub the report becomes a public issue, so others with the same problem find it. You see and "
                  "can edit everything in it before you submit; leave out anything private.\n\nNo GitHub account? "
                  "Send it by email instead: only Quillfen's developer reads it.");
        // The first button is the default one, at the right; the rest follow leftwards.
        std::vector<double> lefts;
        // Left edges in scene coordinates, where a larger x is further right. With edges at 300,
        // 180 and 90, say, both comparisons below hold and GitHub is rightmost.
        for (const char* name : {"alertGitHub", "alertEmail", "alertCancel"}) {
            auto* button = root->findChild<QQuickItem*>(name);
            EXPECT_TRUE(button && button->isVisible()) << name;
            lefts.push_back(button->mapToScene(QPointF(0, 0)).x());
        }
        EXPECT_GT(lefts[0], lefts[1]);
        EXPECT_GT(lefts[1], lefts[2]);
        EXPECT_EQ(root->findChild<QQuickItem*>("alertGitHub")->property("text").toString().toStdString(), "Open on GitHub");
        EXPECT_EQ(root->findChild<QQuickItem*>("alertEmail")->property("text").toString().toStdString(), "Email Instead");
        EXPECT_EQ(root->findChild<QQuickItem*>("alertCancel")->property("text").toString().toStdString(), "Cancel");
        shot = window.grabWindow();
        // The window manager's close button.
        window.close();
    });
    const auto choice = ProblemReportAlert::show(report, [&](const std::string& url) { opened.push_back(url); });
    // Closing the window counts as an answer too: show() returns Cancel and hands out no link.
    EXPECT_EQ(choice, ProblemReportAlert::Choice::cancel);
    EXPECT_TRUE(opened.empty());
    ASSERT_FALSE(shot.isNull());
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / "problem-report-alert.png").string()), "PNG"));
}

// No browser or mail program set up: neither xdg-open nor anything Qt knows on the path, or
// an xdg-open that finds no program. The chosen link comes up in a window to copy.
TEST(ProblemReportAlert, WithoutABrowserOrMailProgramTheLinkComesUpToCopy) {
    struct Case {
        const char* name;
        const char* button;
        ProblemReportAlert::Choice choice;
        bool xdgOpenFindsNothing; // else: no xdg-open at all
        std::string message;
        std::string text;
    };
    // The issue form is shown as its bare link, but the email as a readable letter with recipient,
    // subject and body, not as the mailto link.
    const std::vector<Case> cases{
        {"no xdg-open", "alertGitHub", ProblemReportAlert::Choice::github, false, "No browser opened the issue form",
         report.issueURL()},
        {"xdg-open without a mail program", "alertEmail", ProblemReportAlert::Choice::email, true,
         "No mail program opened the email",
         "To: support@quillfen.dev\nSubject: Quillfen: a problem\n\nQuillfen 1.4 (140), Linux 6.1"},
    };
    // Each case has a home of its own, so the xdg-open written for one is not on the path of
    // another.
    for (const auto& c : cases) {
        quillfen::testing::TempHome home;
        const fs::path bin = home.root() / "bin";
        fs::create_directories(bin);
        if (c.xdgOpenFindsNothing) {
            // Needs nothing from the path, which holds only this folder: the shell is named in
            // full and echo is built into it. It complains and exits with 3, so the launch itself
            // works but opens nothing.
            quillfen::testing::writeFile(bin / "xdg-open",
                                         "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
            ::chmod((bin / "xdg-open").c_str(), 0755);
        }
        // The whole path is this one folder, which is empty in the first case, so a browser
        // installed on the machine is not found.
        home.setEnv("PATH", bin.string());
        home.setEnv("BROWSER", std::nullopt);
        home.setEnv("DEFAULT_BROWSER", std::nullopt);
        Answer answer([&](QQuickWindow& window) { click(window, c.button); });
        // Without an opener the real launch is tried. The result is still the button chosen,
        // whether or not anything opened.
        EXPECT_EQ(ProblemReportAlert::show(report), c.choice) << c.name;
        // The link's window may come up only after show() has returned, so it is waited for.
        ASSERT_TRUE(QTest::qWaitFor([] {
            return ProblemReportAlert::shownUnopened() && ProblemReportAlert::shownUnopened()->isExposed();
        })) << c.name << ": nothing shows the link";
        QQuickWindow& shown = *ProblemReportAlert::shownUnopened();
        // A missing item reads as "(none)", so the comparison fails with a readable text instead
        // of following a null pointer.
        auto text = [&](const char* name) {
            auto* item = shown.findChild<QQuickItem*>(name);
            return item ? item->property("text").toString().toStdString() : std::string("(none)");
        };
        EXPECT_EQ(text("linkMessage"), c.message) << c.name;
        EXPECT_EQ(text("linkText"), c.text) << c.name;
        // Emptied first, so a text left from before can't pass for the copied one.
        QGuiApplication::clipboard()->clear();
        ASSERT_NO_FATAL_FAILURE(click(shown, "linkCopy"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text().toStdString() == c.text; }))
            << c.name << ": copied " << QGuiApplication::clipboard()->text().toStdString();
        EXPECT_EQ(text("linkCopy"), "Copied");
        fs::create_directories(QUILLFEN_ARTEFACTS);
        EXPECT_TRUE(shown.grabWindow().save(
            QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / ("report-link-" + std::string(c.button) + ".png")).string()),
            "PNG"));
        ASSERT_NO_FATAL_FAILURE(click(shown, "linkDone"));
        // The next case waits on the same shownUnopened(), so this window must be gone before then
        // or it would be taken for the new one.
        ASSERT_TRUE(QTest::qWaitFor([] { return ProblemReportAlert::shownUnopened() == nullptr; })) << c.name;
    }
}

} // namespace
} // namespace quillfen::app
