#include <QPainter>

#include <gtest/gtest.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

// The gallery in the light and the dark scheme side by side, kept under the build's
// artefacts for a person to look at.
TEST(KitGallery, LightAndDark) {
    KitEnvironment::setAnimationsOffByDefault(true);
    KitHarness h(testQml("Gallery.qml"));
    KitEnvironment::setAnimationsOffByDefault(false);
    ASSERT_TRUE(h.root());
    const int width = static_cast<int>(h.root()->width());
    const int height = static_cast<int>(h.root()->height());

    h.setScheme(ColorScheme::light);
    const QImage light = h.render(width, height);
    h.setScheme(ColorScheme::dark);
    const QImage dark = h.render(width, height);

    // The pages show their own paper beyond both glows (bottom left), and text on it.
    EXPECT_EQ(light.pixelColor(1, height - 1), QColor(0xF5, 0xF5, 0xF7));
    EXPECT_EQ(dark.pixelColor(1, height - 1), QColor(0x0B, 0x0B, 0x10));
    const QRectF title(20, 20, 300, 40);
    EXPECT_GT(quillfen::ui::viewtest::countNear(light, title, QColor(0x1D, 0x1D, 0x1F), 30), 200);
    EXPECT_GT(quillfen::ui::viewtest::countNear(dark, title, QColor(0xF3, 0xF1, 0xF7), 30), 200);

    QImage both(width * 2, height, QImage::Format_ARGB32);
    QPainter painter(&both);
    painter.drawImage(0, 0, light);
    painter.drawImage(width, 0, dark);
    painter.end();
    saveArtefact(both, QStringLiteral("kit-gallery.png"));
}
