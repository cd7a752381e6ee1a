/*
 * Drives a PopupWindowController and its panel with synthetic input and direct QML calls, then
 * checks frames, view state, menu entries and stored style. The fixture owns the settings and a
 * pretend screen; a test builds its controller from them, shows a numbered list at a caret and
 * lets queued events run before reading what events decide. Frames and carets are in bottom-left
 * space, while Qt geometry and mouse points are in top-left space, so a check that crosses between
 * them has to flip y. Style edits travel through the shared settings object, which the tests
 * compare with a fresh load from the defaults.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "ViewTesting.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

using namespace viewtest;
namespace qtest = quillfen::testing;

// One screen in bottom-left space whose visible frame leaves 40 points at the bottom.
const ScreenArea screen{{0, 0, 1280, 800}, {0, 40, 1280, 760}};

// GoogleTest builds a new fixture for each test, so counters start at zero and the defaults live
// under a new temporary home. A controller holds lambdas that capture the fixture; as a local of
// the test body it is destroyed before the members they read.
class PopupWindowTest : public ::testing::Test {
protected:
    // Declaration order matters here: defaults takes its path from home, and settings is built on
    // defaults. Destruction runs the other way round.
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    PopupSettings settings{defaults};
    int settingsOpened = 0;
    // Counts notifications, not edits: one action that alters two style fields can add two.
    int changes = 0;
    bool reducesMotion = true;

    // The pretend screen makes placement independent of the machine's display. Call it after
    // setting the flags a test needs at construction.
    std::unique_ptr<PopupWindowController> controller() {
        settings.onChange = [this](const PopupStyle&, const PopupStyle&) { ++changes; };
        PopupWindowEnvironment environment;
        environment.screens = [] { return std::vector<ScreenArea>{screen}; };
        // An index into the vector that screens returns; with one screen only 0 is in range.
        environment.mainScreen = [] { return size_t(0); };
        // Reads the field at the time of the call, so a test can switch motion on without
        // rebuilding the environment.
        environment.reducesMotion = [this] { return reducesMotion; };
        return std::make_unique<PopupWindowController>(settings, [this] { ++settingsOpened; }, environment);
    }
    // Handling one event can queue others, such as a layout after a resize, hence several passes.
    // It waits for no condition: a result that needs elapsed time calls for qWaitFor instead.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The menu is made at the first right-click, or here.
    static QObject* menu(PopupWindowController& c) {
        // An untyped QML function takes and returns QVariant, and the argument types named here
        // must match or the call fails. The returned value is dropped; the menu is then looked up
        // by object name, giving null if there is none.
        QVariant made;
        QMetaObject::invokeMethod(c.content(), "menuWindow", Q_RETURN_ARG(QVariant, made));
        return c.content()->findChild<QObject*>("popupMenu");
    }
    // Goes through menu(), so the menu exists even if nothing was clicked. The result stays null
    // if the call finds no item, which is why callers assert on it first.
    static QObject* menuItem(PopupWindowController& c, int index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu(c), "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }
    // Calls the QML handler by action name without opening the menu, so it also works while the
    // panel is hidden. It settles before returning, so callers can read the new frame at once.
    static void choose(PopupWindowController& c, const char* action) {
        QMetaObject::invokeMethod(c.content(), "choose", Q_ARG(QVariant, QVariant(QString(action))));
        settle();
    }
};

TEST(FloatingPanel, FloatsWithoutFocusAndKeepsItsTopEdge) {
    CompletionPanel panel;
    for (auto flag : {Qt::FramelessWindowHint, Qt::BypassWindowManagerHint, Qt::WindowDoesNotAcceptFocus}) {
        EXPECT_TRUE(panel.flags().testFlag(flag)) << flag;
    }
    EXPECT_NE(panel.type(), Qt::Popup) << "a popup window would take the keyboard";
    EXPECT_EQ(panel.traits(), (WindowTraits{WindowTraits::floating, 0x149}));
    // The top edge is given as 800 and the height is 120, so the bottom-left y becomes 800 - 120 =
    // 680.
    panel.setFrameKeepingTop({300, 120}, 40, 800);
    EXPECT_EQ(panel.frame(), (Rect{40, 680, 300, 120}));
    panel.setFrame({10, 20, 200, 100});
    EXPECT_EQ(panel.frame(), (Rect{10, 20, 200, 100}));
    // QRect::bottom() is the last row inside the rectangle, so the edge is one further down. A
    // frame with y = 20 has that edge 20 above the screen's bottom.
    EXPECT_EQ(panel.geometry().bottom() + 1, FloatingPanel::mainScreenBottom() - 20) << "flipped only at the window";
    // Closing hides it; it can be shown again.
    panel.showWithoutActivating();
    panel.close();
    EXPECT_FALSE(panel.isVisible());
    panel.showWithoutActivating();
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(PopupWindowTest, ShowPlacesThePanelAtTheCaretAtTheTerminalsLevel) {
    auto c = controller();
    EXPECT_FALSE(c->isVisible());
    Rect caret{500, 600, 2, 17};
    c->show(numbered(12), 3, 3, 25, caret);
    EXPECT_TRUE(c->isVisible());
    // The left edge is 500 - 6 - 36 = 458. The top edge lies 2 under the caret's lower edge at
    // 600, so y is 600 - 285 - 2 = 313.
    EXPECT_EQ(c->panel().frame(), (Rect{500 - 6 - 36, 600 - 285 - 2, 440, 285}));
    EXPECT_EQ(c->panel().traits().level, 25);
    EXPECT_EQ(c->model().suggestions().size(), 12u);
    // The second argument of show is the id to select; id 3 is reported as position 4.
    EXPECT_EQ(c->viewState().position(), 4);

    // Near the bottom it flips above the caret; an unknown level floats.
    c->show(numbered(12), 3, 0, std::nullopt, {500, 100, 2, 17});
    // Under this caret the panel would need y = 100 - 285 - 2 = -187, below the visible frame that
    // starts at 40. Above it, the lower edge is 100 + 17 + 2 = 119.
    EXPECT_EQ(c->panel().frame().minY(), 117 + 2);
    EXPECT_EQ(c->panel().traits().level, WindowTraits::floating);
    c->hide();
    EXPECT_FALSE(c->isVisible());
}

// A list that grows past the rows a shorter one left resting shows them in the views it
// has. Placed where the woken rows were at the last layout, when they had no height, the
// new rows were made to fill the view and dropped again, at each such keystroke.
TEST_F(PopupWindowTest, AListGrowingPastItsRestingRowsMakesNoRowsItDrops) {
    auto c = controller();
    const Rect caret{200, 500, 8, 16};
    // The grab forces a frame to be drawn, so the list is laid out before the next show. A fatal
    // assertion inside a lambda leaves only the lambda, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto showAndDraw = [&](int count) {
        c->show(numbered(count), 0, 0, std::nullopt, caret);
        settle();
        ASSERT_FALSE(c->panel().grabWindow().isNull());
    };
    // Warm-up: the long list makes the row views and the short one leaves the surplus resting.
    // Counting starts only after this, as making them the first time is expected.
    ASSERT_NO_FATAL_FAILURE(showAndDraw(69));
    ASSERT_NO_FATAL_FAILURE(showAndDraw(5));
    QQuickItem* list = c->content()->findChild<QQuickItem*>("list");
    ASSERT_TRUE(list);
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(rows);
    const auto views = [&] { return rows->childItems().size(); };
    const qsizetype resting = views();
    int changed = 0;
    // The signal fires for an added child and for a removed one. A row made and dropped within one
    // show would leave the final number of views unchanged, so comparing totals alone would miss
    // it.
    const auto counting = QObject::connect(rows, &QQuickItem::childrenChanged, [&] { ++changed; });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(showAndDraw(69));
        EXPECT_EQ(c->viewState().count(), 69);
        ASSERT_NO_FATAL_FAILURE(showAndDraw(5));
    }
    QObject::disconnect(counting); // the views go after the count
    EXPECT_EQ(changed, 0) << "rows made or dropped";
    EXPECT_EQ(views(), resting);
}

TEST_F(PopupWindowTest, OnlyTheFirstShowFadesIn) {
    reducesMotion = false;
    auto c = controller();
    c->show(numbered(3), 0, 0, std::nullopt, {500, 600, 2, 17});
    EXPECT_EQ(c->content()->opacity(), 0) << "a fade starts from clear";
    // No events run between the two shows, so the fade cannot have advanced by itself; full
    // opacity must come from this call.
    c->show(numbered(4), 0, 0, std::nullopt, {520, 600, 2, 17});
    EXPECT_EQ(c->content()->opacity(), 1) << "a visible panel only moves";
}

TEST_F(PopupWindowTest, NoFadeWhenLessMotionIsAskedFor) {
    auto c = controller();
    c->show(numbered(3), 0, 0, std::nullopt, {500, 600, 2, 17});
    EXPECT_EQ(c->content()->opacity(), 1);
}

TEST_F(PopupWindowTest, DraggingTheGripResizesWithTheTopLeftCornerFixed) {
    auto c = controller();
    c->show(numbered(12), 0, 0, std::nullopt, {500, 600, 2, 17});
    settle();
    Rect before = c->panel().frame();
    QQuickItem* grip = c->content()->findChild<QQuickItem*>("grip");
    ASSERT_TRUE(grip);
    // Scene coordinates are the window's own, which QTest expects. The offsets below stay valid
    // during the resize because the window's top-left corner does not move.
    QPoint start = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2)).toPoint();
    QTest::mousePress(&c->panel(), Qt::LeftButton, {}, start);
    // 30 points left and 10 up: less than half a row.
    QTest::mouseMove(&c->panel(), start + QPoint(-30, -10));
    settle();
    EXPECT_EQ(settings.style().width, 410);
    EXPECT_EQ(settings.style().maxVisibleRows, 8);
    // Measured from where the drag began, not from the last move: two rows up.
    QTest::mouseMove(&c->panel(), start + QPoint(-100, -48));
    settle();
    // The width is 440 - 100 = 340. Adding the whole offset to the width already reduced to 410
    // would give 310.
    EXPECT_EQ(settings.style().width, 340);
    EXPECT_EQ(settings.style().maxVisibleRows, 6);
    Rect after = c->panel().frame();
    EXPECT_EQ(after.minX(), before.minX());
    // In bottom-left space maxY is the top edge, so equal minX and maxY mean the top-left corner
    // stayed while the lower edge moved up.
    EXPECT_EQ(after.maxY(), before.maxY());
    EXPECT_EQ(after.width, 340);
    EXPECT_EQ(after.height, settings.style().panelSize(12).height);
    QTest::mouseRelease(&c->panel(), Qt::LeftButton, {}, start + QPoint(-100, -48));
    EXPECT_EQ(PopupSettings::load(defaults), settings.style()) << "saved";
}

TEST_F(PopupWindowTest, TheMenuShowsTheTogglesAndSendsItsActions) {
    auto c = controller();
    c->show(numbered(12), 0, 0, std::nullopt, {500, 600, 2, 17});
    settle();
    ASSERT_TRUE(menu(*c));
    // Order is part of the check, since entries are fetched by index: 1 is the hints toggle, and
    // the entry at 3 has no text.
    const char* titles[] = {"Details of the Selected Item", "Key Hints", "Descriptions in Rows", "",
                            "Reset Size", "Quillfen Settings…"};
    for (int i = 0; i < 6; ++i) {
        QObject* item = menuItem(*c, i);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->property("text").toString().toStdString(), titles[i]) << i;
    }
    EXPECT_TRUE(menuItem(*c, 1)->property("checked").toBool());

    Rect before = c->panel().frame();
    choose(*c, "toggleHints");
    EXPECT_FALSE(settings.style().showHints);
    EXPECT_FALSE(menuItem(*c, 1)->property("checked").toBool());
    Rect after = c->panel().frame();
    EXPECT_EQ(after.height, before.height - 23) << "shrunk by the footer";
    EXPECT_EQ(after.maxY(), before.maxY());
    EXPECT_EQ(after.minX(), before.minX());

    choose(*c, "toggleDetails");
    EXPECT_FALSE(settings.style().showDetails);
    choose(*c, "toggleDescriptions");
    EXPECT_FALSE(settings.style().showDescriptions);
    EXPECT_EQ(changes, 3);

    settings.editStyle([](PopupStyle& s) {
        s.width = 600;
        s.maxVisibleRows = 12;
    });
    // The edit above also notifies, so the counter is cleared to leave only what the reset causes.
    changes = 0;
    choose(*c, "resetSize");
    EXPECT_EQ(settings.style().width, 440);
    EXPECT_EQ(settings.style().maxVisibleRows, 8);
    EXPECT_EQ(changes, 2) << "width and rows are two changes";
    EXPECT_EQ(c->panel().frame().width, 440);

    PopupStyle style = settings.style();
    choose(*c, "openSettings");
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(settings.style(), style);
}

// Creating a directory that already exists is no error, and an earlier picture of the same name is
// replaced. A failed save marks the test failed but lets it go on.
void saveArtefact(const QImage& image, const std::string& name) {
    std::filesystem::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(image.save(QString::fromStdString((std::filesystem::path(QUILLFEN_ARTEFACTS) / name).string()))) << name;
}

// The menu opened by a right-click: each entry drawn whole, in a window of its own that
// lies inside the screen, also on a one-row popup at the screen's bottom-right corner.
TEST_F(PopupWindowTest, TheMenuFitsItsTextsAndStaysInsideTheScreen) {
    // Hides the pretend screen of the same name: the menu is a real window, so it is checked
    // against the screen Qt reports, in top-left space.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* name;
        // Places are functions of the popup's size because that is known only once it has been
        // shown.
        int rows;
        // Where the popup stands, and where in it the right-click is.
        std::function<QPoint(QSize)> corner;
        std::function<QPoint(QSize)> press;
    };
    // bottomRight() is the last pixel inside the area, hence the added point. With a last column
    // of 799 and a width of 440 the popup starts at 799 - 440 + 1 = 360 and ends exactly on 799.
    for (const auto& c : std::vector<Case>{
             {"one row at the bottom-right corner", 1,
              [&](QSize size) { return area.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1); },
              [](QSize size) { return QPoint(size.width() - 10, size.height() - 6); }},
             {"many rows at the top-left corner", 12, [&](QSize) { return area.topLeft(); },
              [](QSize) { return QPoint(20, 20); }},
         }) {
        auto popup = controller();
        popup->show(numbered(c.rows), 0, 0, std::nullopt, {500, 600, 2, 17});
        settle();
        auto& panel = popup->panel();
        // The panel keeps to its frame, which is in bottom-left space.
        const QPoint corner = c.corner(panel.size());
        // Flips the corner: with a screen bottom of 800, a top at 0 and a height of 285, y is 800
        // - 0 - 285 = 515.
        panel.setFrame(Rect{double(corner.x()), FloatingPanel::mainScreenBottom() - corner.y() - panel.height(),
                            double(panel.width()), double(panel.height())});
        settle();
        const QPoint press = c.press(panel.size());
        QTest::mouseClick(&panel, Qt::RightButton, {}, press);
        // The menu opens asynchronously, so geometry read before this could be from a menu still
        // opening.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu(*popup)->property("opened").toBool(); })) << c.name;
        const char* titles[] = {"Details of the Selected Item", "Key Hints", "Descriptions in Rows", "",
                                "Reset Size", "Quillfen Settings…"};
        for (int i = 0; i < 6; ++i) {
            auto* item = qobject_cast<QQuickItem*>(menuItem(*popup, i));
            ASSERT_TRUE(item) << c.name << i;
            QQuickWindow* window = item->window();
            ASSERT_TRUE(window) << c.name << i;
            // Whole inside its window, and its window inside the screen.
            const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(QRectF(QPointF(0, 0), window->size()).contains(inWindow))
                << c.name << ": entry " << i << " cut by its window";
            EXPECT_TRUE(area.contains(window->geometry())) << c.name << ": the menu leaves the screen";
            if (titles[i][0] == '\0') {
                continue;
            }
            auto* label = item->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(label) << c.name << i;
            EXPECT_EQ(label->property("text").toString().toStdString(), titles[i]) << c.name;
            // The implicit width is what the whole text needs; the text property stays complete
            // even when the drawn text is shortened, so the equality above cannot show that.
            EXPECT_GE(label->width(), label->implicitWidth()) << c.name << ": \"" << titles[i] << "\" is cut short";
        }
        auto* window = menuItem(*popup, 0) ? qobject_cast<QQuickItem*>(menuItem(*popup, 0))->window() : nullptr;
        ASSERT_TRUE(window);
        if (c.rows == 12) {
            // The press is relative to the panel, so adding the panel's position gives the screen
            // point.
            EXPECT_EQ(window->position(), panel.position() + press) << "opens at the pointer where there is room";
        } else {
            EXPECT_LE(window->geometry().bottom(), panel.geometry().top() + press.y())
                << "opens above the pointer; panel " << panel.geometry().x() << "," << panel.geometry().y() << " "
                << panel.geometry().width() << "x" << panel.geometry().height() << " in " << area.x() << ","
                << area.y() << " " << area.width() << "x" << area.height();
        }
        saveArtefact(window->grabWindow(), std::string("popup-menu-") + (c.rows == 1 ? "one-row" : "rows") + ".png");
        QMetaObject::invokeMethod(menu(*popup), "close");
        // Waits for the menu's window to go before the popup is destroyed at the end of this round
        // and the next one opens its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); })) << c.name;
    }
}

TEST_F(PopupWindowTest, AStyleChangeReachesTheViews) {
    auto c = controller();
    // Edits the settings directly and never shows the panel, so the new width can reach the view
    // state only through the controller following the settings.
    settings.editStyle([](PopupStyle& s) { s.width = 600; });
    EXPECT_EQ(c->viewState().width(), 600);
    // Hidden: the change is saved, nothing is laid out.
    choose(*c, "toggleHints");
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(PopupSettings::load(defaults).showHints);
}

} // namespace
} // namespace quillfen::ui
