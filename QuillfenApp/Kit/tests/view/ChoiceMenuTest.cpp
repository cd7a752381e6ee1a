#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A menu over four themes whose owner takes every value asked for and writes it down.
QString hostQml(const QString& options) {
    return QStringLiteral(R"(
Item {
    id: host
    property string value: "ocean"
    property list<string> seen: []
    ChoiceMenu {
        objectName: "menu"
        x: 20; y: 20
        title: "Theme"
        selection: host.value
        listWidth: 240
        choices: [
            { value: "rose", title: "Rose", dot: "#C93452" },
            { value: "ocean", title: "Ocean", dot: "#0A66C2" },
            { value: "mint", title: "Mint" },
            { value: "graphite", title: "Graphite", symbol: "checkmark" }
        ]
        %1
        onSelect: value => { host.seen.push(value); host.value = value }
    }
}
)")
        .arg(options);
}

struct MenuHost {
    explicit MenuHost(const QString& options = {}, const QVariantMap& properties = {})
        : harness(hostQml(options), properties, QSize(400, 460), QPoint(390, 450)) {}
    QQuickItem* menu() const { return harness.find("menu"); }
    QString value() const { return harness.root()->property("value").toString(); }
    QStringList seen() const { return harness.root()->property("seen").toStringList(); }
    bool open() const { return menu()->property("isOpen").toBool(); }
    QPoint buttonCentre() const { return centreOf(menu()); }
    void clickButton() { QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, buttonCentre()); }
    void key(Qt::Key key) { harness.key(key); }
    QObject* list() const {
        auto* shown = menu()->findChild<QObject*>("menuPopover");
        return shown ? shown->property("made").value<QObject*>() : nullptr;
    }
    // A list made or let go on a busy machine can take a while: the waits are generous.
    void openList() {
        clickButton();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list() != nullptr; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QQuickItem*>(list())->hasActiveFocus(); }, 30000));
    }
    // The list goes on a later turn of the event loop, and restores as it goes.
    void waitClosed() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list() == nullptr; }, 30000));
        flushDeletions();
    }
    QObject* popover() const { return menu()->findChild<QObject*>("menuPopover"); }
    QColor fill() const { return menu()->findChild<QQuickItem*>("menuButton")->property("color").value<QColor>(); }

    ActiveHarness harness;
};

} // namespace

TEST(ChoiceMenuView, ShowsTheCurrentChoiceWithItsMark) {
    MenuHost h;
    ASSERT_TRUE(h.menu());
    EXPECT_EQ(h.menu()->findChild<QQuickItem*>("menuTitle")->property("text").toString(), "Ocean");
    QQuickItem* mark = h.menu()->findChild<QQuickItem*>("menuMark");
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->parentItem()->x(), 5);
    EXPECT_EQ(mark->property("dot").value<QColor>(), QColor("#0A66C2"));
    EXPECT_EQ(h.fill().rgba(), toColor(Palette(ColorScheme::light, AppTheme::standard()).secondaryFill).rgba());
    EXPECT_FALSE(h.open());
}

TEST(ChoiceMenuView, PreviewsFollowTheKeysAndEscapePutsTheValueBack) {
    MenuHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    EXPECT_TRUE(h.open());
    EXPECT_TRUE(h.menu()->findChild<QObject*>("menuPopover")->property("visible").toBool());
    // The pop-over holds the list at exactly the width asked for.
    EXPECT_EQ(qobject_cast<QQuickItem*>(h.list())->width(), 240);
    saveArtefact(h.harness.render(400, 460), QStringLiteral("kit-choice-menu-open.png"));
    h.key(Qt::Key_Down);
    EXPECT_EQ(h.value(), "mint");
    h.key(Qt::Key_Down);
    EXPECT_EQ(h.value(), "graphite");
    // The button follows the preview.
    EXPECT_EQ(h.menu()->findChild<QQuickItem*>("menuTitle")->property("text").toString(), "Graphite");
    h.key(Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "ocean");
    EXPECT_EQ(h.seen(), (QStringList{"mint", "graphite", "ocean"}));
}

TEST(ChoiceMenuView, ReturnKeepsTheNewValueAndRestoresNothing) {
    MenuHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "mint");
    EXPECT_EQ(h.seen(), (QStringList{"mint", "mint"}));
}

TEST(ChoiceMenuView, WithoutPreviewsTheKeysOnlyMoveTheHighlight) {
    MenuHost h;
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "ocean");
    EXPECT_TRUE(h.seen().isEmpty());

    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "graphite");
    EXPECT_EQ(h.seen(), QStringList{"graphite"});
}

TEST(ChoiceMenuView, AnOutsidePressClosesAndRestores) {
    MenuHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    EXPECT_EQ(h.value(), "mint");
    QTest::mouseClick(&h.harness.window(), Qt::LeftButton, {}, QPoint(390, 450));
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "ocean");
}

TEST(ChoiceMenuView, AClickOnTheButtonWhileOpenKeepsThePreview) {
    MenuHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    h.clickButton();
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_EQ(h.value(), "mint");
}

TEST(ChoiceMenuView, APressOnTheButtonIsLeftToTheButton) {
    MenuHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.menu());
    ASSERT_NO_FATAL_FAILURE(h.openList());
    h.key(Qt::Key_Down);
    // The button narrows to the previewed title at the next layout: pressed and released
    // where it then stands, as a person clicks it, with no move between the two.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&h.harness.window()));
    const QPoint button = h.buttonCentre();
    // Closing on the press would put the value back and the release would open it again.
    QTest::mousePress(&h.harness.window(), Qt::LeftButton, {}, button);
    // Held as a slow click is, with frames drawn meanwhile.
    QTest::qWait(150);
    EXPECT_TRUE(h.open());
    EXPECT_TRUE(h.popover()->property("visible").toBool());
    EXPECT_EQ(h.value(), "mint");
    QTest::mouseRelease(&h.harness.window(), Qt::LeftButton, {}, button);
    ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    EXPECT_FALSE(h.popover()->property("visible").toBool());
    EXPECT_EQ(h.value(), "mint");
    EXPECT_EQ(h.seen(), (QStringList{"mint", "mint"}));
}

TEST(ChoiceMenuView, NearTheWindowsSidesThePopoverMovesAndTheListKeepsItsWidth) {
    // The window is 400 wide, the list 240: centred under the button it would cross either side.
    for (const qreal x : {4.0, 20.0, 330.0}) {
        SCOPED_TRACE(x);
        MenuHost h;
        ASSERT_TRUE(h.menu());
        h.menu()->setX(x);
        ASSERT_NO_FATAL_FAILURE(h.openList());
        auto* list = qobject_cast<QQuickItem*>(h.list());
        ASSERT_TRUE(eventually([&] { return list->width() == 240 && list->isVisible(); }));
        const QRectF shown = sceneRect(list);
        EXPECT_EQ(shown.width(), 240);
        EXPECT_GE(shown.left(), 8);
        EXPECT_LE(shown.right(), 392);
        auto* frame = h.popover()->property("background").value<QQuickItem*>();
        ASSERT_TRUE(frame);
        EXPECT_EQ(sceneRect(frame).width(), 240);
        // The arrow still points at the button's middle.
        QQuickItem* arrow = frame->findChild<QQuickItem*>("popoverArrow");
        ASSERT_TRUE(arrow);
        EXPECT_NEAR(sceneRect(arrow).center().x(), sceneRect(h.menu()).center().x(), 0.5);
        if (x == 20.0) {
            saveArtefact(h.harness.render(400, 460), QStringLiteral("kit-choice-menu-near-edge.png"));
        }
        h.key(Qt::Key_Escape);
        ASSERT_NO_FATAL_FAILURE(h.waitClosed());
    }
}

TEST(ChoiceMenuView, ASelectionNoChoiceHoldsShowsNone) {
    MenuHost h(QString(), {{"value", "sepia"}});
    ASSERT_TRUE(h.menu());
    EXPECT_EQ(h.menu()->findChild<QQuickItem*>("menuTitle")->property("text").toString(), "None");
    QQuickItem* mark = h.menu()->findChild<QQuickItem*>("menuMark");
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(mark->parentItem()->x(), 9);
    ASSERT_NO_FATAL_FAILURE(h.openList());
    QObject* model = h.list()->property("model").value<QObject*>();
    EXPECT_EQ(model->property("highlighted").toString(), "rose");
    for (const QVariant& item : h.list()->property("items").toList()) {
        EXPECT_FALSE(item.toMap().value("isChosen").toBool()) << item.toMap().value("id").toString().toStdString();
    }
}

TEST(ChoiceMenuView, HoverTintsTheButtonOnlyWhenEnabled) {
    MenuHost h;
    ASSERT_TRUE(h.menu());
    const Palette light(ColorScheme::light, AppTheme::standard());
    QColor hovered = toColor(light.accent);
    hovered.setAlphaF(0.06f);
    QTest::mouseMove(&h.harness.window(), h.buttonCentre());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.fill().rgba() == hovered.rgba(); }));
    QTest::mouseMove(&h.harness.window(), QPoint(390, 450));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.fill().rgba() == toColor(light.secondaryFill).rgba(); }));

    h.menu()->setEnabled(false);
    EXPECT_DOUBLE_EQ(h.menu()->opacity(), 0.45);
    QTest::mouseMove(&h.harness.window(), h.buttonCentre());
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.menu()->property("hovering").toBool());
    EXPECT_EQ(h.fill().rgba(), toColor(light.secondaryFill).rgba());
    h.clickButton();
    EXPECT_FALSE(h.open());
}
