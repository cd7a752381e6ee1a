#include <gtest/gtest.h>

#include <QPainter>
#include <QQmlEngine>
#include <QRadialGradient>
#include <fstream>
#include <unistd.h>

#include "KitHarness.hpp"
#include "ViewTesting.hpp"
#include "QuillfenApp/Kit/GlowBackdrop.hpp"
#include "QuillfenUI/Qt/PaintedItem.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenApp/Kit/SurfacePainter.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;
using quillfen::ui::PaintedItem;
using quillfen::ui::viewtest::countNear;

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

// The kit's item, counting its paints.
class CountedPicture : public PaintedItem {
public:
    void paint(QPainter* painter) override {
        ++paints;
        drawShapes(painter, size());
    }
    int paints = 0;
};

// A panel held as one whole picture, to set the sliced one against.
class WholeSurface : public SurfacePainter {
protected:
    double endWidth() const override { return 0; }
};

// The popup's background held as one whole picture.
class WholePopupBackground : public quillfen::ui::PopupBackgroundItem {
protected:
    double endWidth() const override { return 0; }
};
void registerPictures() {
    static const bool registered = [] {
        qmlRegisterType<WholeSurface>("PaintedTest", 1, 0, "WholeSurface");
        qmlRegisterType<quillfen::ui::PopupBackgroundItem>("PaintedTest", 1, 0, "PopupBackground");
        qmlRegisterType<WholePopupBackground>("PaintedTest", 1, 0, "WholePopupBackground");
        qmlRegisterType<OwnPicture>("PaintedTest", 1, 0, "OwnPicture");
        qmlRegisterType<QtPicture>("PaintedTest", 1, 0, "QtPicture");
        qmlRegisterType<CountedPicture>("PaintedTest", 1, 0, "CountedPicture");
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

// A page of eight pictures, 60 high, scrolled in a clipping view 140 high that starts 10
// down in the window; and one picture right of the window's first 200.
QString scrollingScene(const QString& type) {
    QString pictures;
    for (int i = 0; i < 8; ++i) {
        pictures += QStringLiteral("%1 { objectName: \"picture%2\"; x: 10.5; width: 150; height: 60; antialiasing: true }\n")
                        .arg(type)
                        .arg(i);
    }
    return QStringLiteral(R"(
import QtQuick
import PaintedTest
Rectangle {
    color: "#3A6F2C"
    Flickable {
        objectName: "page"
        y: 10
        width: 200
        height: 140
        clip: true
        contentHeight: 8 * 60
        Column {
%2
        }
    }
    %1 { objectName: "beside"; x: 230.25; y: 40; width: 60; height: 50; antialiasing: true }
}
)")
        .arg(type, pictures);
}

int paintsOf(const KitHarness& harness, const QString& name) {
    const auto* picture = dynamic_cast<const CountedPicture*>(harness.find(name));
    return picture ? picture->paints : -1;
}

// Both scenes drawn in a window of the size show the same pixels, the first one's in `shown`.
void expectSamePictures(const QString& scene, const QString& reference, QSize window, const char* name,
                        QImage& shown) {
    KitHarness own(scene);
    KitHarness other(reference);
    ASSERT_TRUE(own.root() && other.root());
    const QImage ownImage = own.render(window.width(), window.height());
    const QImage otherImage = other.render(window.width(), window.height());
    EXPECT_EQ(ownImage, otherImage) << scene.toStdString() << "\n"
                                    << saveArtefact(ownImage, QStringLiteral("%1-own.png").arg(name)).toStdString()
                                    << "\n"
                                    << saveArtefact(otherImage, QStringLiteral("%1-reference.png").arg(name)).toStdString();
    shown = ownImage;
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
        QImage ownImage;
        ASSERT_NO_FATAL_FAILURE(expectSamePictures(pictureScene("OwnPicture", properties),
                                                   pictureScene("QtPicture", properties), {200, 140}, "painted",
                                                   ownImage));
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

// Drawn in software, a picture out of sight (below a clipping view's fold, or outside the
// window) is not painted; it is painted in the frame that brings it into sight, and shows
// what Qt's painted item shows there, in that same frame.
TEST(PaintedItemView, PaintsOnlyWhatComesIntoSight) {
    registerPictures();
    KitHarness own(scrollingScene("CountedPicture"));
    KitHarness qt(scrollingScene("QtPicture"));
    ASSERT_TRUE(own.root() && qt.root());
    const auto painted = [&] {
        std::vector<bool> shown;
        for (int i = 0; i < 8; ++i) {
            shown.push_back(paintsOf(own, QStringLiteral("picture%1").arg(i)) > 0);
        }
        return shown;
    };
    // Each step: the page's scroll, the window's width, and the pictures painted by then.
    struct Step {
        double contentY;
        int width;
        std::vector<bool> painted;
        bool beside;
    };
    const Step steps[] = {
        // 0..140 of the page: pictures 0, 1 and the top of 2.
        {0, 200, {true, true, true, false, false, false, false, false}, false},
        // 150.5..290.5: 2 to 4, at a fraction of a pixel.
        {150.5, 200, {true, true, true, true, true, false, false, false}, false},
        // 340..480: 5 to 7, none left unpainted; the wider window brings the one beside in.
        {340, 320, {true, true, true, true, true, true, true, true}, true},
    };
    for (const auto& step : steps) {
        own.find("page")->setProperty("contentY", step.contentY);
        qt.find("page")->setProperty("contentY", step.contentY);
        const QImage ownImage = own.render(step.width, 160);
        const QImage qtImage = qt.render(step.width, 160);
        EXPECT_EQ(ownImage, qtImage) << step.contentY << "\n"
                                     << saveArtefact(ownImage, "sight-own.png").toStdString() << "\n"
                                     << saveArtefact(qtImage, "sight-qt.png").toStdString();
        EXPECT_EQ(painted(), step.painted) << step.contentY;
        EXPECT_EQ(paintsOf(own, "beside") > 0, step.beside) << step.contentY;
    }
    // Each was painted once: scrolling back shows the pictures held.
    own.find("page")->setProperty("contentY", 0);
    qt.find("page")->setProperty("contentY", 0);
    EXPECT_EQ(own.render(320, 160), qt.render(320, 160));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(paintsOf(own, QStringLiteral("picture%1").arg(i)), 1) << i;
    }
}

namespace {

// A panel's layer over a page, as a card draws it.
QString surfaceScene(const QString& type, const QString& properties) {
    return QStringLiteral(R"(
import QtQuick
import Quillfen.Kit
import PaintedTest
Rectangle {
    color: "#6C8FB0"
    %1 { fill: "#F2FFFFFF"; shadowBlur: 18; shadowOffset: 8; edge: "#30000000"; highlight: "#C0FFFFFF"; %2 }
}
)")
        .arg(type, properties);
}

} // namespace

// A panel held as its two ends and one column between them shows what its whole picture
// shows: both layers, on whole and fractional places and sizes, down to the narrowest
// panel that has a middle.
TEST(PaintedItemView, PanelsShowWhatTheirWholePictureShows) {
    registerPictures();
    const QString cases[] = {
        "part: SurfacePainter.Background; x: 20; y: 20; width: 340; height: 160; cornerRadius: 22; shadowColor: \"#40000000\"",
        "part: SurfacePainter.Background; x: 12.5; y: 9.25; width: 301.6; height: 170.4; cornerRadius: 22; "
        "shadowColor: \"#40000000\"",
        "part: SurfacePainter.Background; x: 30; y: 30; width: 150; height: 90; cornerRadius: 22",
        "part: SurfacePainter.Background; x: 10; y: 10; width: 107; height: 60; cornerRadius: 22; shadowColor: \"#40000000\"",
        "part: SurfacePainter.Outline; x: 20; y: 20; width: 340; height: 160; cornerRadius: 22",
        "part: SurfacePainter.Outline; x: 20.5; y: 14.75; width: 250.3; height: 120.6; cornerRadius: 12",
    };
    for (const auto& properties : cases) {
        QImage slicedImage;
        ASSERT_NO_FATAL_FAILURE(expectSamePictures(surfaceScene("SurfacePainter", properties),
                                                   surfaceScene("WholeSurface", properties), {400, 220}, "panel",
                                                   slicedImage));
        // Something was drawn: the page's blue is not all there is along the middle.
        EXPECT_GT(countNear(slicedImage, QRectF(0, 60, 400, 1), QColor("#6C8FB0"), 0), 0);
        EXPECT_LT(countNear(slicedImage, QRectF(0, 60, 400, 1), QColor("#6C8FB0"), 0), 400) << properties.toStdString();
    }
}

// The popup's background, sliced (held as its ends and a column where it is of one colour),
// shows what its whole picture shows; a gradient is held whole.
TEST(PaintedItemView, PopupBackgroundsShowWhatTheirWholePictureShows) {
    registerPictures();
    const QString cases[] = {
        "sliced: true; kind: \"solid\"; color: \"#F4F6F8\"; radius: 10; x: 20; y: 20; width: 340; height: 160",
        "sliced: true; kind: \"solid\"; color: \"#C01E2230\"; fillOpacity: 0.9; radius: 12.5; x: 12.5; y: 9.25; width: 301.6; "
        "height: 170.4",
        "sliced: true; kind: \"solid\"; color: \"#1E2230\"; radius: 0; x: 18; y: 10; width: 7; height: 60",
        "sliced: true; kind: \"gradient\"; color: \"#1E2230\"; endColor: \"#5A2D82\"; radius: 10; x: 20; y: 20; width: 340; "
        "height: 160",
    };
    for (const auto& properties : cases) {
        QImage slicedImage;
        ASSERT_NO_FATAL_FAILURE(expectSamePictures(pictureScene("PopupBackground", properties),
                                                   pictureScene("WholePopupBackground", properties), {400, 220},
                                                   "popup-background", slicedImage));
        // Drawn over the page's green inside its left end, and not beyond its right end.
        EXPECT_NE(slicedImage.pixelColor(22, 60), QColor("#3A6F2C")) << properties.toStdString();
        EXPECT_EQ(slicedImage.pixelColor(395, 60), QColor("#3A6F2C")) << properties.toStdString();
    }
}

// A wide panel and a large backdrop hold far less than a picture of their size.
TEST(PaintedItemView, PanelsAndBackdropsHoldLessThanTheirSize) {
    registerPictures();
    KitHarness warm(surfaceScene("SurfacePainter", "width: 50; height: 50"));
    ASSERT_TRUE(warm.root());
    warm.render(100, 100);

    constexpr int side = 2400;
    constexpr long picture = long{side} * side * 4;
    for (const QString& scene : {surfaceScene("SurfacePainter", QStringLiteral("width: %1; height: %1; cornerRadius: 22; "
                                                                              "shadowColor: \"#40000000\"")
                                                                  .arg(side)),
                                 QStringLiteral("GlowBackdrop { width: %1; height: %1; leadGlow: \"#FF0000\"; "
                                                "leadRadius: 900; strength: 0.5 }")
                                     .arg(side),
                                 pictureScene("PopupBackground", QStringLiteral("width: %1; height: %1; sliced: true; kind: \"solid\"; "
                                                                                "color: \"#F4F6F8\"; radius: 10")
                                                                     .arg(side))}) {
        KitHarness big(scene);
        ASSERT_TRUE(big.root());
        const long before = residentBytes();
        const QImage shown = big.render(100, 100);
        const long grown = residentBytes() - before;
        EXPECT_NE(shown.pixelColor(50, 50), QColor("#6C8FB0"));
        // A whole picture would add all of its size; the frame's own work adds a few MiB,
        // more under the sanitizers.
        EXPECT_LT(grown, picture / 4) << "grew by " << grown / (1024 * 1024) << " MiB for a picture of "
                                      << picture / (1024 * 1024) << " MiB";
    }
}
