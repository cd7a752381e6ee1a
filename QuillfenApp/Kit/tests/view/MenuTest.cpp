/*
 * Puts the menu views into small QML scenes and checks what they show, announce and report back.
 * For the popover the scene plays the caller: a test sets `open` on the root, the binding hands it
 * to the popover as `isOpen`, and `onClose` counts the dismissal and may clear the same flag. A
 * test therefore steers through root properties and window events, and reads the outcome through
 * the helpers, which look the popover up afresh. Showing and hiding may take some turns of the
 * event loop, so such checks wait in `eventually`. The scene is rendered before events are sent or
 * places measured, because both need a laid-out window.
 */
#include <cmath>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A trigger whose popover reports each dismissal; `keeps` makes the caller keep its flag.
const char* popoverQml = R"(
Item {
    property bool open: false
    property bool keeps: false
    property int closes: 0
    property bool atPoint: false
    property real triggerY: 20
    property real triggerScale: 1
    Rectangle {
        objectName: "trigger"
        x: 100; y: triggerY; width: 80; height: 24
        scale: triggerScale
        color: "gray"
        MenuPopover {
            isOpen: open
            atPoint: parent.parent.atPoint
            point: Qt.point(30, 10)
            onClose: { closes++; if (!keeps) open = false }
            menu: Component {
                Rectangle {
                    objectName: "menuBody"
                    implicitWidth: 120
                    implicitHeight: 60
                    color: Kit.palette.surface
                    Text { objectName: "menuText"; text: "Menu"; color: Kit.palette.ink }
                }
            }
        }
    }
}
)";

// Asks for a QObject because a Qt Quick popup is not itself an item. The result is null until the
// popover has been made.
QObject* popup(KitHarness& h) { return h.root()->findChild<QObject*>("menuPopover"); }
// An item of the shown popover (they live in the window's overlay, not under the trigger).
QQuickItem* inWindow(KitHarness& h, const char* name) {
    // Returns null when the popover is not made yet, or when neither of its layers holds the name.
    QObject* shownPopup = popup(h);
    // Content and background are two separate item trees, so both are searched, the content first.
    for (const char* layer : {"contentItem", "background"}) {
        auto* item = shownPopup ? shownPopup->property(layer).value<QQuickItem*>() : nullptr;
        // `findChild` looks at descendants only, so the layer item has to be compared by name
        // itself.
        if (item && item->objectName() == QLatin1String(name)) {
            return item;
        }
        if (auto* found = item ? item->findChild<QQuickItem*>(name) : nullptr) {
            return found;
        }
    }
    return nullptr;
}
// Not made (it is made the first time it opens) is not shown.
bool shown(KitHarness& h) {
    QObject* made = popup(h);
    return made && made->property("visible").toBool();
}

} // namespace

// Follows one popover through three ways of closing, with `closes` as a running count: a press
// outside makes it 1, Escape makes it 2, and clearing the flag from outside leaves it at 2.
TEST(MenuPopoverView, PressOutsideClosesThroughTheCallerOnce) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    h.render(400, 240);
    EXPECT_FALSE(shown(h));

    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    // Looked up after the popover is shown, since nothing can be found in it before it is made.
    QQuickItem* body = inWindow(h, "menuBody");
    ASSERT_TRUE(body);
    // A press inside the menu leaves it open.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(body).center().toPoint());
    EXPECT_TRUE(shown(h));
    EXPECT_EQ(h.root()->property("closes").toInt(), 0);

    // The trigger spans x 100 to 180 and the 120 wide menu is centred on it, about 80 to 200, so x
    // 10 lies outside both.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, QPoint(10, 220));
    ASSERT_TRUE(eventually([&] { return !shown(h); }));
    // One press gives one report: the hiding that follows when the caller clears its flag must not
    // count as a second dismissal.
    EXPECT_EQ(h.root()->property("closes").toInt(), 1);
    EXPECT_FALSE(h.root()->property("open").toBool());

    // Escape dismisses it the same way; the caller closing it itself reports nothing.
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    QTest::keyClick(&h.window(), Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return !shown(h); }));
    EXPECT_EQ(h.root()->property("closes").toInt(), 2);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    h.root()->setProperty("open", false);
    ASSERT_TRUE(eventually([&] { return !shown(h); }));
    // Still 2, one for the press and one for Escape. A caller that closes the menu already knows,
    // and a report here would make it handle its own change again.
    EXPECT_EQ(h.root()->property("closes").toInt(), 2);
}

// The popover must ignore a press on its trigger. If it closed itself there, a trigger that flips
// the flag on a click would find it already false and open the menu again.
TEST(MenuPopoverView, APressOnTheTriggerIsLeftToTheTrigger) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    h.render(400, 240);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    // The trigger in this scene has no click handler, so a change of `closes` or `open` could come
    // from the popover alone.
    const QPoint onTrigger = sceneRect(h.find("trigger")).center().toPoint();
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, onTrigger);
    // Gives a dismissal that was merely queued the chance to run; without this the two checks
    // below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.root()->property("closes").toInt(), 0);
    EXPECT_TRUE(shown(h));
    // Anywhere else still dismisses it.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, QPoint(10, 220));
    // Read without waiting: the report has to arrive while the click is being delivered, and just
    // the hiding may take longer.
    EXPECT_EQ(h.root()->property("closes").toInt(), 1);
    ASSERT_TRUE(eventually([&] { return !shown(h); }));
}

// With `keeps` set, `onClose` counts the dismissal but leaves `open` true. The popover has to
// follow the flag and not its own wish to close.
TEST(MenuPopoverView, ShownExactlyWhileTheCallerKeepsItsFlag) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    h.render(400, 240);
    h.root()->setProperty("keeps", true);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, QPoint(10, 220));
    EXPECT_EQ(h.root()->property("closes").toInt(), 1);
    EXPECT_TRUE(h.root()->property("open").toBool());
    // Accepts a popover that stayed as well as one that hid for a moment and came back; what
    // counts is that it ends up shown.
    ASSERT_TRUE(eventually([&] { return shown(h); }));
}

TEST(MenuPopoverView, OpensBelowTheTriggerOrItsPointWithTheWindowPalette) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    // Set before the menu is made. Its content lives in the window's overlay, outside the
    // trigger's item tree, and still has to get the dark colours.
    h.setScheme(ColorScheme::dark);
    h.render(400, 240);
    QQuickItem* trigger = h.find("trigger");

    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    QQuickItem* arrow = inWindow(h, "popoverArrow");
    ASSERT_TRUE(arrow);
    // Without a point: centred under the whole trigger, arrow at its middle.
    EXPECT_NEAR(sceneRect(arrow).center().x(), sceneRect(trigger).center().x(), 0.5);
    // The trigger ends at 20 + 24 = 44, so the menu has to start below y 44.
    EXPECT_GT(sceneRect(inWindow(h, "menuBody")).top(), sceneRect(trigger).bottom());
    // Built separately from the scheme and theme given to the harness, so the colours are compared
    // with the palette itself and not with another item.
    const Palette dark(ColorScheme::dark, AppTheme::standard());
    EXPECT_EQ(inWindow(h, "menuText")->property("color").value<QColor>(), toColor(dark.ink));
    EXPECT_EQ(inWindow(h, "menuBody")->property("color").value<QColor>(), toColor(dark.surface));
    // Closed before the anchor changes, so that the next opening is placed from the point alone.
    h.root()->setProperty("open", false);
    ASSERT_TRUE(eventually([&] { return !shown(h); }));

    // At a point: the arrow at that point, the menu below it.
    h.root()->setProperty("atPoint", true);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    // Looked up again, so the test does not depend on the items of the first opening outliving it.
    arrow = inWindow(h, "popoverArrow");
    // The point (30, 10) counts as one whole pixel: its middle is at 30.5, which is x 130.5 in the
    // window.
    EXPECT_NEAR(sceneRect(arrow).center().x(), trigger->mapToScene(QPointF(30.5, 0)).x(), 0.5);
    // The lower edge of that pixel is at 11, so y 31 in the window. This is above the trigger's
    // end at 44: at a point, the menu may cover part of the trigger.
    ASSERT_TRUE(eventually([&] { return sceneRect(inWindow(h, "menuBody")).top() > trigger->mapToScene(QPointF(0, 11)).y(); }));
}

// A button shrinks a little while pressed and grows back after the click that opened its
// popover: the popover is placed under the trigger as it stands, not as it was scaled.
TEST(MenuPopoverView, ATriggersPressedScaleDoesNotMoveThePopover) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    h.render(400, 240);
    QQuickItem* trigger = h.find("trigger");
    // An item scales about its centre: at 0.9 the 80 wide trigger covers 104 to 176, and its
    // centre stays at 140. Adding half the unscaled width to the scaled left edge would give 144,
    // the 4 pixel slip this test would catch.
    h.root()->setProperty("triggerScale", 0.9);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    // Finds the items and measures them on each call, so that `eventually` sees the popover move.
    const auto centredUnderTheTrigger = [&] {
        const QRectF body = sceneRect(inWindow(h, "menuBody"));
        const QRectF arrow = sceneRect(inWindow(h, "popoverArrow"));
        // The lower bound is the unscaled end of the trigger, 20 + 24 = 44, written out because
        // `sceneRect(trigger)` would give about 42.8 while it is scaled.
        return std::abs(body.center().x() - sceneRect(trigger).center().x()) < 0.5 &&
               std::abs(arrow.center().x() - sceneRect(trigger).center().x()) < 0.5 && body.top() > 20 + 24;
    };
    EXPECT_TRUE(eventually(centredUnderTheTrigger)) << "while the trigger is scaled";
    h.root()->setProperty("triggerScale", 1.0);
    EXPECT_TRUE(eventually(centredUnderTheTrigger)) << "once it has its size again";
    // Checks the menu's centre once more as a comparison of numbers, so that a failure prints the
    // distance, which the true or false of the lambda cannot.
    EXPECT_NEAR(sceneRect(inWindow(h, "menuBody")).center().x(), sceneRect(trigger).center().x(), 0.5);
}

// Near the window's bottom the menu would be cut off below its trigger: it opens above,
// whole, with its arrow pointing down at the trigger or its point.
TEST(MenuPopoverView, OpensAboveATriggerWithNoRoomBelowIt) {
    QuietHarness h(popoverQml);
    ASSERT_TRUE(h.root());
    // The trigger now covers y 180 to 204 in a window 240 high. That leaves 36 below it for a menu
    // 60 high.
    h.root()->setProperty("triggerY", 180);
    h.render(400, 240);
    QQuickItem* trigger = h.find("trigger");
    for (const bool atPoint : {false, true}) {
        // Both rounds run the same checks, so the trace tells which anchor a failure belongs to.
        SCOPED_TRACE(atPoint ? "at a point" : "at the trigger");
        h.root()->setProperty("atPoint", atPoint);
        h.root()->setProperty("open", true);
        ASSERT_TRUE(eventually([&] { return shown(h); }));
        const QRectF body = sceneRect(inWindow(h, "menuBody"));
        // The anchor's top is y 180 for the trigger and 180 + 10 = 190 for the point. Even from
        // the point just 50 remain below, so both rounds have to open above.
        const qreal anchorTop = atPoint ? trigger->mapToScene(QPointF(0, 10)).y() : sceneRect(trigger).top();
        EXPECT_LT(body.bottom(), anchorTop);
        // Opening above must not cut the menu off at the window's top instead.
        EXPECT_GE(body.top(), 0);
        const QRectF arrow = sceneRect(inWindow(h, "popoverArrow"));
        // The arrow belongs between the two: under the menu and above the anchor.
        EXPECT_GT(arrow.center().y(), body.bottom());
        EXPECT_LT(arrow.center().y(), anchorTop);
        // Closing ends the round, so the next one opens anew with its own anchor.
        h.root()->setProperty("open", false);
        ASSERT_TRUE(eventually([&] { return !shown(h); }));
    }
    // With room below again, below it is.
    h.root()->setProperty("triggerY", 20);
    // The loop ends with `atPoint` true, and the check below measures from the whole trigger.
    h.root()->setProperty("atPoint", false);
    h.root()->setProperty("open", true);
    ASSERT_TRUE(eventually([&] { return shown(h); }));
    // With the trigger back at y 20 there are 240 - 44 = 196 below it. The earlier flip must not
    // stick to the popover.
    EXPECT_GT(sceneRect(inWindow(h, "menuBody")).top(), sceneRect(trigger).bottom());
}

TEST(MenuHeaderView, TitleAloneOrOverItsSubtitleBesideTheControl) {
    QuietHarness h(R"(
Column {
    width: 300
    MenuHeader { objectName: "alone"; title: "Popup"; Rectangle { width: 30; height: 16 } }
    MenuHeader { objectName: "both"; title: "Popup"; subtitle: "How it looks"; Rectangle { objectName: "control"; width: 30; height: 16 } }
}
)");
    ASSERT_TRUE(h.root());
    h.render(300, 120);
    // Both headers use the same inner object names, so the search starts at the named header and
    // not at the root.
    auto subtitleOf = [&](const char* name) {
        return h.find(name)->findChild<QQuickItem*>("stackSubtitle");
    };
    // The subtitle item exists even without a subtitle; it is hidden, so the lookup is not null
    // here.
    EXPECT_FALSE(subtitleOf("alone")->isVisible());
    EXPECT_TRUE(subtitleOf("both")->isVisible());
    QQuickItem* title = h.find("both")->findChild<QQuickItem*>("stackTitle");
    EXPECT_EQ(title->property("font").value<QFont>(), KitEnvironment::fixedFont(KitEnvironment::FixedFont::semibold15));
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(heading);
    // The role is what lets a screen reader announce the title as a heading and not as plain text.
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    // The column is 300 wide, and the control has to end flush with its right edge.
    EXPECT_EQ(sceneRect(h.find("control")).right(), 300);
    // The height follows the text block plus 16 in all, so a subtitle makes the header taller by
    // itself.
    EXPECT_DOUBLE_EQ(h.find("both")->height(), h.find("both")->findChild<QQuickItem*>("rowText")->height() + 16);
}

namespace {

// Three chips, each for one look: `off` has a colour and is switched off, `open` has its popover
// flag set, and `plain` sets neither, which makes it the one to rest and to hover.
const char* chipsQml = R"(
Row {
    property int clicks: 0
    x: 10; y: 10
    spacing: 10
    ChipButton { objectName: "off"; title: "Icons"; color: "#5AB0FF"; isOn: false; onClicked: parent.clicks++ }
    ChipButton { objectName: "open"; title: "Details"; isOpen: true }
    ChipButton { objectName: "plain"; title: "Hints" }
}
)";

// Takes the chip and not the harness, since the three chips share their inner object names.
QQuickItem* part(QQuickItem* chip, const char* name) { return chip->findChild<QQuickItem*>(name); }

} // namespace

TEST(ChipButtonView, OffOpenAndHoveredLooks) {
    QuietHarness h(chipsQml);
    ASSERT_TRUE(h.root());
    h.render(360, 50);
    // No scheme is set in this test, so the expected colours are those of the light one.
    const Palette light(ColorScheme::light, AppTheme::standard());
    QQuickItem* off = h.find("off");
    QQuickItem* open = h.find("open");
    QQuickItem* plain = h.find("plain");

    // Off: a muted title, the dot at 40 %, announced as not shown.
    EXPECT_EQ(colorOf(part(off, "chipTitle")), toColor(light.muted));
    EXPECT_DOUBLE_EQ(part(off, "chipDot")->opacity(), 0.4);
    // `plain` was given no colour, so it has no dot to show.
    EXPECT_FALSE(part(plain, "chipDot")->isVisible());
    EXPECT_EQ(colorOf(part(plain, "chipTitle")), toColor(light.ink));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(off);
    ASSERT_TRUE(spoken);
    // The off state is part of the spoken name, because the muted title and faint dot mean nothing
    // to someone who cannot see them.
    EXPECT_EQ(spoken->text(QAccessible::Name), "Icons, not shown");
    EXPECT_EQ(spoken->text(QAccessible::Description), "Opens its settings");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->text(QAccessible::Name), "Hints");

    // Padding 10 either side and 5 above and below.
    EXPECT_EQ(plain->width(), part(plain, "chipTitle")->width() + 20);
    EXPECT_EQ(plain->height(), part(plain, "chipTitle")->height() + 10);

    // Resting and open fills and outlines.
    EXPECT_EQ(colorOf(part(plain, "chipFill")), toColor(light.secondaryFill));
    EXPECT_EQ(borderOf(part(plain, "chipFill")), toColor(light.edge));
    EXPECT_EQ(colorOf(part(open, "chipFill")), faded(light.accent, 0.18));
    EXPECT_EQ(borderOf(part(open, "chipFill")), toColor(light.accent));
    // The hover look is a second item over the resting one, so its colours can be checked while it
    // is still clear.
    EXPECT_EQ(colorOf(part(plain, "chipHoverFill")), faded(light.accent, 0.08));
    EXPECT_EQ(borderOf(part(plain, "chipHoverFill")), faded(light.accent, 0.45));

    // Hovering a closed chip shows the hover look; an open chip keeps its own.
    auto centre = [](QQuickItem* item) { return sceneRect(item).center().toPoint(); };
    QTest::mouseMove(&h.window(), centre(plain));
    ASSERT_TRUE(eventually([&] { return plain->property("hovering").toBool(); }));
    // Read as soon as `hovering` turns true, without waiting. This holds only if the two fills
    // swap in one step, so an animated change would break it.
    EXPECT_EQ(part(plain, "chipHoverFill")->opacity(), 1);
    EXPECT_EQ(part(plain, "chipFill")->opacity(), 0);
    QTest::mouseMove(&h.window(), centre(open));
    ASSERT_TRUE(eventually([&] { return open->property("hovering").toBool(); }));
    EXPECT_EQ(part(open, "chipFill")->opacity(), 1);
    EXPECT_EQ(part(open, "chipHoverFill")->opacity(), 0);
    // The pointer has moved on to `open`, so `plain` has to be back at its resting fill.
    EXPECT_EQ(part(plain, "chipFill")->opacity(), 1);

    // A chip that is switched off still takes clicks, and `off` is the one chip whose handler
    // counts them.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centre(off));
    EXPECT_EQ(h.root()->property("clicks").toInt(), 1);
}

// The switch does not own its state: a click reports through `onEdited`, the scene stores the
// value in `on`, and the binding brings it back as `isOn`.
TEST(MenuSwitchView, CaptionBesideASwitchThatReportsFlips) {
    QuietHarness h(R"(
Item {
    property bool on: false
    MenuSwitch { objectName: "row"; x: 10; y: 10; caption: "Icons"; title: "Show icons"; isOn: parent.on; onEdited: turnedOn => parent.on = turnedOn }
}
)");
    ASSERT_TRUE(h.root());
    h.render(200, 60);
    const Palette light(ColorScheme::light, AppTheme::standard());
    QQuickItem* caption = h.find("switchCaption");
    QQuickItem* control = h.find("menuSwitch");
    EXPECT_EQ(colorOf(caption), toColor(light.muted));
    EXPECT_EQ(caption->property("font").value<QFont>(), KitEnvironment::fixedFont(KitEnvironment::FixedFont::regular12));
    EXPECT_EQ(sceneRect(control).left() - sceneRect(caption).right(), 6);
    // The spoken name comes from `title`; the visible caption "Icons" alone would not say what the
    // switch does.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), "Show icons");
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, sceneRect(control).center().toPoint());
    EXPECT_TRUE(h.root()->property("on").toBool());
    // Checked besides `on`, so that the switch and the caller's value are known to agree after the
    // round trip.
    EXPECT_TRUE(control->property("checked").toBool());
}

// A trigger made outside any window that asks for its popover at once.
const char* detachedQml = R"(
Item {
    property Component trigger: Component {
        Rectangle {
            width: 80; height: 24
            MenuPopover {
                isOpen: true
                menu: Component { Rectangle { implicitWidth: 120; implicitHeight: 60 } }
            }
        }
    }
}
)";

// `isOpen` is true from the start and never changes here, so the popover has to notice by itself
// that its trigger has come into a window.
TEST(MenuPopoverView, OpensWhenItsTriggerIsPlacedInAWindow) {
    QuietHarness h(detachedQml);
    ASSERT_TRUE(h.root());
    h.render(400, 240);
    auto* component = h.root()->property("trigger").value<QQmlComponent*>();
    ASSERT_TRUE(component);
    // Made outside the window: nothing shows (and Qt has nothing to warn about).
    auto* trigger = qobject_cast<QQuickItem*>(component->create(qmlContext(h.root())));
    ASSERT_TRUE(trigger);
    // Sets the QObject parent, which is about lifetime: the root now deletes the trigger. It does
    // not place the trigger in the scene, so there is still no window.
    trigger->setParent(h.root());
    auto* popover = trigger->findChild<QObject*>("menuPopover");
    ASSERT_TRUE(popover);
    // Gives a wrong, queued opening its turn before the check that nothing shows.
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover->property("visible").toBool());
    // The item parent is what puts the trigger into the root's window, and with it the popover may
    // open.
    trigger->setParentItem(h.root());
    ASSERT_TRUE(eventually([&] { return popover->property("visible").toBool(); }));
}
