/*
 * Checks the popup's colours and fonts as Qt values. The colour tests work on plain palettes and
 * need no application; the font tests share one offscreen QGuiApplication, made before the first
 * of them and deleted after the last.
 */
#include "QuillfenUI/Qt/PopupPalette.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace quillfen::ui {
namespace {

TEST(PopupPalette, NamedColoursHaveALightAndADarkValue) {
    // An accent unlike any system colour, so that a lookup returning it can only have taken it
    // from the palette.
    PopupPalette light{false, QColor(1, 2, 3)};
    PopupPalette dark{true, QColor(1, 2, 3)};
    EXPECT_EQ(light.color(SystemColor::blue), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(dark.color(SystemColor::blue), QColor(0x0A, 0x84, 0xFF));
    EXPECT_EQ(light.color(SystemColor::red), QColor(0xFF, 0x3B, 0x30));
    EXPECT_LT(light.color(SystemColor::primaryLabel).lightness(), 50);
    EXPECT_GT(dark.color(SystemColor::primaryLabel).lightness(), 200);
    EXPECT_EQ(light.color(SystemColor::accent), QColor(1, 2, 3)) << "the accent is the palette's";
    EXPECT_LT(light.vibrantFill().alphaF(), 1) << "the blur stands in as a translucent fill";
    EXPECT_NE(light.vibrantFill(), dark.vibrantFill());
}

TEST(PopupPalette, ChoicesCarryTheirOpacity) {
    PopupPalette palette{false, QColor(0, 0, 255)};
    QColor selection = palette.color(ColorChoice::of(SystemColor::accent, 0.35));
    // rgb() leaves the opacity out, so this compares the colour alone.
    EXPECT_EQ(selection.rgb(), QColor(0, 0, 255).rgb());
    EXPECT_NEAR(selection.alphaF(), 0.35, 0.01);
    // Components outside 0 to 1 are clamped: 1.2 becomes 255 and -0.1 becomes 0.
    QColor stored = palette.color(ColorChoice::of(color::RGBA{1.2, -0.1, 0.5, 0.5}));
    EXPECT_EQ(stored.red(), 255);
    EXPECT_EQ(stored.green(), 0);
    EXPECT_NEAR(stored.alphaF(), 0.5, 0.01);
}

TEST(PopupPalette, ThemesOverrideTheDesktop) {
    // The second argument is whether the desktop is dark; only the system theme follows it.
    EXPECT_TRUE(drawsDark(PopupStyle::Theme::dark, false));
    EXPECT_FALSE(drawsDark(PopupStyle::Theme::light, true));
    EXPECT_TRUE(drawsDark(PopupStyle::Theme::system, true));
    EXPECT_FALSE(drawsDark(PopupStyle::Theme::system, false));
}

// Fonts need a GUI application; this one lives for the test alone.
class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to be set before the application is constructed, which is when Qt picks its
        // platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
        // hence static.
        static int argc = 1;
        static char name[] = "fonts";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static QGuiApplication* app;
};
QGuiApplication* Fonts::app = nullptr;

TEST_F(Fonts, AnUnknownFamilyFallsBackToTheSystemsFixedFont) {
    // QFontInfo describes the font Qt really found, not the one requested.
    QFont fallback = monospacedFont(std::string("No Such Family 123"), 13, true);
    QFontInfo info(fallback);
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_TRUE(info.bold());
    EXPECT_EQ(fallback.family(), monospacedFont(std::nullopt, 13, true).family());

    // A family that exists is honoured even though it is not fixed-pitch. This needs DejaVu Serif
    // installed.
    QFont chosen = monospacedFont(std::string("DejaVu Serif"), 20, false);
    EXPECT_EQ(QFontInfo(chosen).family().toStdString(), "DejaVu Serif");
    EXPECT_FALSE(QFontInfo(chosen).bold());
}

TEST_F(Fonts, TheMeasurerUsesTheStylesFont) {
    PopupStyle style;
    auto measure = fontMeasurer(style);
    EXPECT_EQ(measure("", false), 0);
    // A fixed-pitch font: ten characters are ten times one.
    EXPECT_NEAR(measure("mmmmmmmmmm", false), 10 * measure("m", false), 0.01);
    style.fontSize = 26;
    // The first measurer keeps the size it was made with, so it still gives the smaller width
    // after the style changes.
    EXPECT_GT(fontMeasurer(style)("m", false), measure("m", false));
}

} // namespace
} // namespace quillfen::ui
