#include <QTest>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// An owner that writes every edit back, as a pane's model would.
const char* sliderQml = R"(
Item {
    property real stored: 0.3
    property int edits: 0
    property alias typeable: slider.typeable
    SliderControl {
        id: slider
        objectName: "opacity"
        x: 10; y: 10
        title: "Opacity"
        value: parent.stored
        lowerBound: 0; upperBound: 1; step: 0.05
        unit: "%"; factor: 100
        onEdited: newValue => { parent.stored = newValue; parent.edits++ }
    }
    Rectangle { objectName: "elsewhere"; x: 10; y: 60; width: 20; height: 20; activeFocusOnTab: true }
}
)";

// Where on the track a pointer sets the slider to a position from 0 to 1.
QPoint trackPoint(QQuickItem* slider, double position) {
    const auto* handle = slider->property("handle").value<QQuickItem*>();
    const double left = slider->property("leftPadding").toDouble();
    const double travel = slider->property("availableWidth").toDouble() - handle->width();
    const QPointF local(left + handle->width() / 2 + position * travel, slider->height() / 2);
    return slider->mapToScene(local).toPoint();
}

double stored(KitHarness& h) { return h.root()->property("stored").toDouble(); }

QString inputText(KitHarness& h) { return h.find("numberInput")->property("text").toString(); }

void type(QWindow& window, const char* text) {
    for (const char* c = text; *c; ++c) {
        QTest::keyClick(&window, *c);
    }
}

void typeInto(KitHarness& h, const char* text) {
    QQuickItem* input = h.find("numberInput");
    input->forceActiveFocus();
    input->setProperty("text", QString());
    type(h.window(), text);
}

} // namespace

TEST(SliderControlView, ShowsTheSnappedValue) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(sliderQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.render(300, 100);
    QQuickItem* slider = h.find("slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->width(), 150);
    EXPECT_EQ(h.find("readout")->property("text").toString(), "30 %");
    EXPECT_FALSE(h.find("sliderField")->isVisible());

    // Dragged from the thumb to 0.77 of the track.
    QTest::mousePress(&h.window(), Qt::LeftButton, {}, trackPoint(slider, 0.3));
    QTest::mouseMove(&h.window(), trackPoint(slider, 0.5));
    QTest::mouseMove(&h.window(), trackPoint(slider, 0.77));
    QTest::mouseRelease(&h.window(), Qt::LeftButton, {}, trackPoint(slider, 0.77));
    EXPECT_GT(h.root()->property("edits").toInt(), 0);
    EXPECT_NEAR(stored(h), 0.75, 1e-9);
    EXPECT_NEAR(slider->property("value").toDouble(), 0.75, 1e-9);
    EXPECT_EQ(h.find("readout")->property("text").toString(), "75 %");
    // The thumb sits at the stored value, not under the pointer.
    const auto* handle = slider->property("handle").value<QQuickItem*>();
    const double travel = slider->property("availableWidth").toDouble() - handle->width();
    EXPECT_NEAR(handle->x() - slider->property("leftPadding").toDouble(), 0.75 * travel, 0.01);

    // An outside change moves the thumb and the read-out too.
    h.root()->setProperty("stored", 0.4);
    EXPECT_NEAR(slider->property("value").toDouble(), 0.4, 1e-9);
    EXPECT_EQ(h.find("readout")->property("text").toString(), "40 %");
}

TEST(SliderControlView, TypeableFieldClampsWithoutSnapping) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(sliderQml);
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    h.root()->setProperty("typeable", true);
    h.render(300, 100);
    EXPECT_TRUE(h.find("sliderField")->isVisible());
    EXPECT_FALSE(h.find("readout")->isVisible());
    EXPECT_EQ(inputText(h), "0");

    typeInto(h, "0,33");
    QTest::keyClick(&h.window(), Qt::Key_Return);
    EXPECT_NEAR(stored(h), 0.33, 1e-12);
    EXPECT_NEAR(h.find("slider")->property("value").toDouble(), 0.33, 1e-12);

    typeInto(h, "999");
    QTest::keyClick(&h.window(), Qt::Key_Return);
    EXPECT_EQ(stored(h), 1);
    EXPECT_EQ(inputText(h), "1");
}

TEST(NumberFieldView, CommitsOnReturnAndLeavingSnapsBackUnreadableText) {
    KitHarness h(R"(
Item {
    property real stored: 8
    property int edits: 0
    NumberField {
        objectName: "size"
        x: 10; y: 10
        title: "Size"
        value: parent.stored
        lowerBound: 0; upperBound: 100
        unit: "pt"
        onEdited: newValue => { parent.stored = newValue; parent.edits++ }
    }
    NumberField { objectName: "bare"; x: 10; y: 50; title: "Count"; value: 3 }
    Rectangle { objectName: "elsewhere"; x: 150; y: 10; width: 20; height: 20 }
}
)");
    ASSERT_TRUE(h.root());
    h.render(220, 100);
    auto frameBorder = [&](const char* field) {
        return h.find(field)->findChild<QQuickItem*>("fieldFrame")->property("border").value<QObject*>();
    };
    EXPECT_EQ(inputText(h), "8");
    EXPECT_TRUE(h.find("size")->findChild<QQuickItem*>("numberUnit")->isVisible());
    EXPECT_FALSE(h.find("bare")->findChild<QQuickItem*>("numberUnit")->isVisible());
    EXPECT_EQ(frameBorder("size")->property("width").toDouble(), 1);

    typeInto(h, "1,5");
    const Palette light(ColorScheme::light, AppTheme::standard());
    EXPECT_EQ(frameBorder("size")->property("width").toDouble(), 1.5);
    EXPECT_EQ(frameBorder("size")->property("color").value<QColor>().rgba(), toColor(light.accent).rgba());
    QTest::keyClick(&h.window(), Qt::Key_Return);
    EXPECT_EQ(stored(h), 1.5);
    EXPECT_EQ(inputText(h), "2");
    // Leaving without typing again keeps 1.5: the shown 2 is not read back.
    h.find("elsewhere")->forceActiveFocus();
    EXPECT_EQ(stored(h), 1.5);
    EXPECT_EQ(h.root()->property("edits").toInt(), 1);
    EXPECT_EQ(frameBorder("size")->property("width").toDouble(), 1);
    EXPECT_EQ(frameBorder("size")->property("color").value<QColor>().rgba(), toColor(light.edge).rgba());

    // Leaving after typing commits like Return.
    typeInto(h, "12 px");
    h.find("elsewhere")->forceActiveFocus();
    EXPECT_EQ(stored(h), 12);
    EXPECT_EQ(inputText(h), "12");

    for (const char* unreadable : {"abc", "", "1-2"}) {
        typeInto(h, unreadable);
        QTest::keyClick(&h.window(), Qt::Key_Return);
        EXPECT_EQ(stored(h), 12) << unreadable;
        EXPECT_EQ(inputText(h), "12") << unreadable;
    }
    EXPECT_EQ(h.root()->property("edits").toInt(), 2);

    typeInto(h, "-5");
    QTest::keyClick(&h.window(), Qt::Key_Return);
    EXPECT_EQ(stored(h), 0);

    // While typing, an outside change does not overwrite the text; once unfocused it shows.
    typeInto(h, "4");
    h.root()->setProperty("stored", 30);
    EXPECT_EQ(inputText(h), "4");
    h.find("elsewhere")->forceActiveFocus();
    EXPECT_EQ(stored(h), 4);
    h.root()->setProperty("stored", 30.5);
    EXPECT_EQ(inputText(h), "31");
}

TEST(SwitchAndTextBoxView, EditsReachTheOwner) {
    KitHarness h(R"(
Item {
    property bool switchedOn: false
    property string name: ""
    property int keystrokes: 0
    SwitchControl { objectName: "switch"; x: 10; y: 10; title: "Launch at login"; isOn: parent.switchedOn; onEdited: turnedOn => parent.switchedOn = turnedOn }
    SwitchControl { objectName: "ignored"; x: 60; y: 10; title: "Ignored"; isOn: false }
    TextBox { objectName: "box"; x: 10; y: 40; title: "Command"; textWidth: 140; text: parent.name; onEdited: newText => { parent.name = newText; parent.keystrokes++ } }
}
)");
    ASSERT_TRUE(h.root());
    h.render(220, 100);
    const Palette light(ColorScheme::light, AppTheme::standard());
    QQuickItem* track = h.find("switch")->findChild<QQuickItem*>("switchTrack");
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(h.find("switch")));
    EXPECT_TRUE(h.root()->property("switchedOn").toBool());
    EXPECT_EQ(track->property("color").value<QColor>().rgba(), toColor(light.accent).rgba());
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(h.find("switch")));
    EXPECT_FALSE(h.root()->property("switchedOn").toBool());
    EXPECT_EQ(track->property("color").value<QColor>().rgba(), toColor(light.line).rgba());
    // An owner that keeps its value keeps the switch where it was.
    QTest::mouseClick(&h.window(), Qt::LeftButton, {}, centreOf(h.find("ignored")));
    EXPECT_FALSE(h.find("ignored")->property("checked").toBool());

    QQuickItem* input = h.find("textBoxInput");
    EXPECT_EQ(input->width(), 140);
    QQuickItem* placeholder = h.find("textBoxPlaceholder");
    EXPECT_EQ(placeholder->property("text").toString(), "Command");
    EXPECT_TRUE(placeholder->isVisible());
    input->forceActiveFocus();
    type(h.window(), "ls -la");
    EXPECT_EQ(h.root()->property("name").toString(), "ls -la");
    EXPECT_EQ(h.root()->property("keystrokes").toInt(), 6);
    EXPECT_FALSE(placeholder->isVisible());
    h.root()->setProperty("name", "pwd");
    EXPECT_EQ(input->property("text").toString(), "pwd");
}
