/*
 * Checks the kit's notes by what they show and by what their buttons do. One scene of five failure
 * notes serves three tests; its longer texts come in as root properties, which the notes bind to.
 * Buttons are pressed with mouse events in the window, and the effect is read where it lands: a
 * counter on the root, the clipboard, or a callback in place of the alert. Looks are checked on
 * item properties, and for the warning symbol also on the rendered pixels.
 */
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "ViewTesting.hpp"
#include "platform/UserPaths.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;
using quillfen::kit::ProblemReport;

namespace {

// Words, so the detail wraps as text does: count characters in all.
QString words(int count) {
    QString text;
    while (text.size() < count) {
        text += QStringLiteral("word ");
    }
    // Cuts the last word to leave room for the full stop. For 141, 29 words give 145 characters,
    // cut to 140, and the stop makes 141. This holds for counts from 1 up.
    text.truncate(count - 1);
    return text + QLatin1Char('.');
}

// The first two texts lie on either side of the folding limit. The third starts with the current
// user's home folder, so its shortening to `~` can be checked on any account, and ends with a line
// break that has to go.
QVariantMap failureTexts() {
    return {
        {"exactText", words(140)},
        {"longText", words(141)},
        {"homeText", QString::fromStdString(quillfen::platform::UserPaths::current().home().string()) +
                     "/.config/quillfen/settings.json is not valid JSON\n"},
    };
}

// The short detail of `collapsed` would not fold for its length, so its folding comes from the
// flag alone.
const char* failuresQml = R"(
Column {
    property string exactText
    property string longText
    property string homeText
    property int retries: 0
    width: 420
    spacing: 8
    FailureNote { objectName: "short"; title: "Couldn't save"; detail: "Disk full"; canRetry: true; onRetry: parent.retries++ }
    FailureNote { objectName: "exact"; title: "Couldn't load"; detail: parent.exactText }
    FailureNote { objectName: "long"; title: "Couldn't load"; detail: parent.longText }
    FailureNote { objectName: "collapsed"; title: "Couldn't install"; detail: "Exit status 1"; collapsed: true }
    FailureNote { objectName: "home"; title: "Couldn't read the settings"; detail: parent.homeText }
}
)";

// `note` must name a note of the scene. The part may be missing, and then the result is null.
QQuickItem* part(KitHarness& h, const char* note, const char* name) {
    return h.find(note)->findChild<QQuickItem*>(name);
}

// An assertion that fails here leaves just this helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to end the test too. The visibility check matters because a click at a
// hidden item's place would go to whatever lies there.
void click(KitHarness& h, QQuickItem* item) {
    ASSERT_TRUE(item && item->isVisible());
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, quillfen::kit::viewtest::centreOf(item));
}

// The titles of the action row's buttons, as shown.
QStringList actions(KitHarness& h, const char* note) {
    QStringList titles;
    // Follows the order of the child items, so comparing the list checks the buttons' order as
    // well as which are shown.
    for (QQuickItem* button : part(h, note, "failureActions")->childItems()) {
        if (button->isVisible()) {
            titles << button->property("text").toString();
        }
    }
    return titles;
}

double lineSpacing(KitHarness& h) {
    return QFontMetricsF(h.kit().regular12()).lineSpacing();
}

} // namespace

TEST(FailureNoteView, FoldsAt140Characters) {
    // The default is static, shared by the whole process. It is set before the harness makes its
    // environment and put back right after, so later tests are not affected. With animations off,
    // heights can be read straight after a click.
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(failuresQml, failureTexts());
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.render(420, 700);

    EXPECT_EQ(actions(h, "short"), QStringList({"Try Again", "Copy Details", "Report…"}));
    EXPECT_TRUE(part(h, "short", "failureDetail")->isVisible());
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "short", "tryAgain")));
    EXPECT_EQ(h.root()->property("retries").toInt(), 1);

    // Exactly 140 characters still count as short, so there is no fold button. Try Again is absent
    // because `canRetry` was not set.
    EXPECT_EQ(actions(h, "exact"), QStringList({"Copy Details", "Report…"}));

    QQuickItem* detail = part(h, "long", "failureDetail");
    EXPECT_EQ(actions(h, "long"), QStringList({"Details", "Copy Details", "Report…"}));
    // The content height covers all the lines of the text even while the item itself is folded to
    // two.
    const double allLines = detail->property("contentHeight").toDouble();
    // A detail of two lines would be as high folded as unfolded, and the checks below would prove
    // nothing.
    ASSERT_GT(allLines, 2.5 * lineSpacing(h)) << "the long detail must wrap to three lines or more";
    EXPECT_NEAR(detail->height(), 2 * lineSpacing(h), 0.5);
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "long", "foldDetails")));
    EXPECT_EQ(actions(h, "long"), QStringList({"Hide Details", "Copy Details", "Report…"}));
    // Unfolded, the item has to take the full height measured while it was folded.
    EXPECT_EQ(detail->height(), allLines);
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "long", "foldDetails")));
    EXPECT_NEAR(detail->height(), 2 * lineSpacing(h), 0.5);

    // Collapsed: hidden until asked for, and hidden again.
    EXPECT_FALSE(part(h, "collapsed", "failureDetail")->isVisible());
    EXPECT_EQ(actions(h, "collapsed"), QStringList({"Details", "Copy Details", "Report…"}));
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "collapsed", "foldDetails")));
    EXPECT_TRUE(part(h, "collapsed", "failureDetail")->isVisible());
    EXPECT_EQ(part(h, "collapsed", "foldDetails")->property("text").toString(), "Hide Details");
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "collapsed", "foldDetails")));
    EXPECT_FALSE(part(h, "collapsed", "failureDetail")->isVisible());

    // The trailing line break is trimmed, so the home note is one line and does not fold.
    EXPECT_EQ(actions(h, "home"), QStringList({"Copy Details", "Report…"}));
}

TEST(FailureNoteView, CopyDetailsLeavesOnlyTheReportOnTheClipboard) {
    KitHarness h(failuresQml, failureTexts());
    ASSERT_TRUE(h.root());
    h.render(420, 700);
    // The expected report is made from the same title and raw detail as the note, so the note's
    // text and the copied text are both held against it.
    const ProblemReport report = ProblemReporting::makeReport("Couldn't read the settings",
                                                              failureTexts()["homeText"].toString().toStdString());
    EXPECT_EQ(report.details, "~/.config/quillfen/settings.json is not valid JSON");
    EXPECT_EQ(part(h, "home", "failureDetail")->property("text").toString(),
              QString::fromStdString(report.details));

    // Fills the clipboard with two formats first, so that leftovers would be noticed.
    // `setMimeData` takes ownership, so the test must not delete the object.
    auto* before = new QMimeData;
    before->setHtml("<b>earlier</b>");
    before->setText("earlier");
    QGuiApplication::clipboard()->setMimeData(before);
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "home", "copyDetails")));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    // Replacing just the plain text would leave the earlier HTML behind, and a program that
    // prefers HTML would paste that.
    EXPECT_FALSE(copied->hasHtml());
    EXPECT_EQ(copied->text().toStdString(), report.text());
    // The details stand between blank lines, followed by a line that begins with the program's
    // name. `indexOf` gives -1 when this is not found.
    EXPECT_NE(copied->text().indexOf("\n\n~/.config/quillfen/settings.json is not valid JSON\n\nQuillfen "), -1)
        << copied->text().toStdString();
}

TEST(FailureNoteView, ReportHandsTheReportToTheAlert) {
    KitHarness h(failuresQml, failureTexts());
    ASSERT_TRUE(h.root());
    std::vector<ProblemReport> shown;
    // Stands in for the alert on this harness's engine and records the report it is given.
    ProblemReporting::of(h.engine()).setShowAlert([&](const ProblemReport& r) { shown.push_back(r); });
    h.render(420, 700);
    ASSERT_NO_FATAL_FAILURE(click(h, part(h, "short", "reportProblem")));
    // Must stop the test on failure, since the lines below index the first report.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Couldn't save");
    EXPECT_EQ(shown[0].details, "Disk full");
    // The note supplies neither value and both depend on the machine and build, so they are
    // checked for being filled in and not for their text.
    EXPECT_FALSE(shown[0].version.empty());
    EXPECT_FALSE(shown[0].system.empty());
}

TEST(NotesView, NoteErrorNoteAndLoadingNote) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(R"(
Column {
    width: 300
    Note { objectName: "plain"; text: "Shown in the menu bar." }
    Note { objectName: "padded"; text: "Shown in the menu bar."; padded: true }
    ErrorNote { objectName: "inline"; text: "Not found"; symbol: "exclamationmark.triangle.fill"; color: "#FF9500" }
    ErrorNote { objectName: "boxed"; text: "Not found"; symbol: "exclamationmark.triangle.fill"; color: "#FF9500"; boxed: true }
    LoadingNote { objectName: "loading"; text: "Loading themes…" }
}
)");
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.setScheme(ColorScheme::dark);
    const QImage image = h.render(300, 200);
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    // The padding adds 12 to the height in all.
    EXPECT_EQ(h.find("padded")->height(), h.find("plain")->height() + 12);
    // Compares the 8-bit channels, because QColor's own equality also takes in how the colour is
    // stored.
    EXPECT_EQ(h.find("plain")->property("color").value<QColor>().rgba(), toColor(dark.muted).rgba());

    auto textColour = [&](const char* note) {
        return part(h, note, "errorText")->property("color").value<QColor>().rgba();
    };
    const QColor orange("#FF9500");
    EXPECT_FALSE(part(h, "inline", "errorBox")->isVisible());
    EXPECT_EQ(textColour("inline"), orange.rgba());
    EXPECT_TRUE(part(h, "boxed", "errorBox")->isVisible());
    // Inside the box the text turns to the ink colour and the symbol alone keeps the orange;
    // without a box both are orange.
    EXPECT_EQ(textColour("boxed"), toColor(dark.ink).rgba());
    EXPECT_EQ(part(h, "boxed", "errorSymbol")->property("color").value<QColor>().rgba(), orange.rgba());
    EXPECT_EQ(h.find("boxed")->height(), h.find("inline")->height() + 24);
    // The symbol draws in the signal colour.
    QQuickItem* symbol = part(h, "inline", "errorSymbol");
    // The image shows the whole window, so the symbol's own rectangle has to be brought into scene
    // coordinates first.
    const QRectF where = symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height()));
    // Counts pixels close to the orange, not equal to it, as the symbol's smooth edges blend with
    // what lies behind. More than 10 tells a drawn symbol from an empty place.
    EXPECT_GT(quillfen::ui::viewtest::countNear(image, where, orange, 40), 10);

    EXPECT_TRUE(h.find("loading")->findChild<QQuickItem*>("loadingSpinner")->isVisible());
    EXPECT_EQ(h.find("loading")->property("text").toString(), "Loading themes…");
}
