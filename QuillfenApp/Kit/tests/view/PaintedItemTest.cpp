#include <gtest/gtest.h>

#include <QPainter>
#include <QQmlEngine>
#include <QRadialGradient>
#include <fstream>
#include <unistd.h>

#include "KitHarness.hpp"
#include "QuillfenApp/Kit/PaintedItem.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// Soft and hard edges, a gradient and a half-clear fill: what the kit's painted items draw.
void drawShapes(QPainter* painter, QSizeF size) {
    QRadialGradient glow(QPointF(size.width() * 0.3, size.height() * 0.2), size.width() * 0.8);
    glow.setColorAt(0, QColor(255, 200, 40, 230));
    glow.setColorAt(1, QColor(40, 80, 255, 90));
    painter->setPen(Qt::NoPen);
    painter->setBrush(glow);
    painter->drawRoundedRect(QRectF(QPointF(1.5, 2.25), size - QSizeF(3.5, 4.75)), 14.5, 14.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(0, 0, 0, 160), 1.3));
    painter->drawEllipse(QRectF(size.width() * 0.25, size.height() * 0.2, size.width() * 0.4, size.height() * 0.55));
    painter->fillRect(QRectF(3, size.height() - 9, size.width() / 3, 5), QColor(255, 255, 255, 128));
}

// The same drawing through the kit's item and through Qt's painted item as it is.
class OwnPicture : public PaintedItem {
public:
    void paint(QPainter* painter) override { drawShapes(painter, size()); }
};

class QtPicture : public QQuickPaintedItem {
public:
    void paint(QPainter* painter) override { drawShapes(painter, size()); }
};

void registerPictures() {
    static const bool registered = [] {
        qmlRegisterType<OwnPicture>("PaintedTest", 1, 0, "OwnPicture");
        qmlRegisterType<QtPicture>("PaintedTest", 1, 0, "QtPicture");
        return true;
    }();
    (void)registered;
}

QString pictureScene(const QString& type, const QString& properties) {
    return QStringLiteral(R"(
import QtQuick
import PaintedTest
Rectangle {
    color: "#3A6F2C"
    %1 { %2 }
}
)")
        .arg(type, properties);
}

// This process's resident memory, in bytes.
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

// Drawn in software, an item shows the same pixels as Qt's painted item: on whole and on
// fractional places and sizes, with and without antialiasing and smooth scaling.
TEST(PaintedItemView, ShowsWhatQtsPaintedItemShows) {
    registerPictures();
    const QString cases[] = {
        "x: 10; y: 12; width: 150; height: 90; antialiasing: true",
        "x: 10.4; y: 7.6; width: 150.5; height: 90.3; antialiasing: true",
        "x: 33.5; y: 20.5; width: 121; height: 77; antialiasing: false",
        "x: 5.25; y: 40.75; width: 99.6; height: 60.4; antialiasing: true; smooth: false",
        "x: 20; y: 20; width: 140; height: 100; antialiasing: true; fillColor: \"#80102030\"",
        "x: 20; y: 20; width: 140; height: 100; rotation: 7; antialiasing: true",
        "x: 20.5; y: 20; width: 140; height: 100; rotation: 90; antialiasing: true",
    };
    for (const auto& properties : cases) {
        KitHarness own(pictureScene("OwnPicture", properties));
        KitHarness qt(pictureScene("QtPicture", properties));
        ASSERT_TRUE(own.root() && qt.root());
        const QImage ownImage = own.render(200, 140);
        const QImage qtImage = qt.render(200, 140);
        EXPECT_EQ(ownImage, qtImage) << properties.toStdString() << "\n"
                                     << saveArtefact(ownImage, "painted-own.png").toStdString() << "\n"
                                     << saveArtefact(qtImage, "painted-qt.png").toStdString();
        // Something was drawn: the page's green is not everywhere.
        EXPECT_NE(ownImage.pixelColor(100, 70), QColor("#3A6F2C")) << properties.toStdString();
    }
}

// Turned after its first frame, and turned back, it still shows what Qt's item shows.
TEST(PaintedItemView, FollowsItsTurning) {
    registerPictures();
    const QString properties = "objectName: \"picture\"; x: 20.5; y: 20; width: 140; height: 100; antialiasing: true";
    KitHarness own(pictureScene("OwnPicture", properties));
    KitHarness qt(pictureScene("QtPicture", properties));
    ASSERT_TRUE(own.root() && qt.root());
    EXPECT_EQ(own.render(200, 140), qt.render(200, 140));
    for (const double turn : {7.0, 90.0, 0.0}) {
        own.find("picture")->setRotation(turn);
        qt.find("picture")->setRotation(turn);
        EXPECT_EQ(own.render(200, 140), qt.render(200, 140)) << turn;
    }
}

// A large item painted in software holds one picture of itself, where Qt's painted item
// holds two (its texture keeps the blank picture the first paint copied away from).
TEST(PaintedItemView, HoldsOnePictureOfItself) {
    registerPictures();
    // What any first window costs (fonts, the render loop) before the measure.
    KitHarness warm(pictureScene("OwnPicture", "width: 50; height: 50"));
    ASSERT_TRUE(warm.root());
    warm.render(100, 100);

    constexpr int side = 2400;
    constexpr long picture = long{side} * side * 4;
    KitHarness big(pictureScene("OwnPicture", QStringLiteral("width: %1; height: %1").arg(side)));
    ASSERT_TRUE(big.root());
    const long before = residentBytes();
    const QImage shown = big.render(100, 100);
    const long grown = residentBytes() - before;
    EXPECT_NE(shown.pixelColor(50, 50), QColor("#3A6F2C"));
    EXPECT_GT(grown, picture * 9 / 10) << "the picture is painted";
    EXPECT_LT(grown, picture * 3 / 2) << "grew by " << grown / (1024 * 1024) << " MiB for a picture of "
                                      << picture / (1024 * 1024) << " MiB";
}
