/*
 * Draws the popup's symbols, background and resize grip, and serves stored icons to QML as images.
 * A symbol name is looked up first in a built-in table of drawing functions and only then handed
 * to the function given to setSymbolImages, so a table entry wins over a catalogue image of the
 * same name. The items ask for a repaint when a property changes and read their fields afresh in
 * paint. The grip passes hover and mouse events to a ResizeHandle and applies the cursor changes
 * it answers with.
 */
#include "QuillfenUI/Qt/PopupItems.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupViewState.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"

// Made by the build from the module's QML_ELEMENT types.
void qml_register_types_Quillfen_UI_Qt();

namespace quillfen::ui {
namespace {

// Each symbol is drawn in a unit square scaled to the glyph size.
using Draw = std::function<void(QPainter&, const QColor&)>;

QPen strokePen(const QColor& color, double width = 0.085) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Built on the first call and kept until exit; the keys view string literals, so they stay valid.
// The outline symbols set a pen but no brush, and count on a painter that arrives without one.
const std::map<std::string_view, Draw>& symbols() {
    static const std::map<std::string_view, Draw> table = {
        {"terminal",
         [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c));
             p.drawRoundedRect(QRectF(0.06, 0.14, 0.88, 0.72), 0.14, 0.14);
             p.drawPolyline(QPolygonF({{0.24, 0.36}, {0.38, 0.5}, {0.24, 0.64}}));
             p.drawLine(QPointF(0.46, 0.66), QPointF(0.7, 0.66));
         }},
        {"flag",
         [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c));
             p.drawLine(QPointF(0.2, 0.08), QPointF(0.2, 0.94));
             p.drawPolygon(QPolygonF({{0.2, 0.12}, {0.84, 0.12}, {0.7, 0.34}, {0.84, 0.56}, {0.2, 0.56}}));
         }},
        {"square.dashed",
         [](QPainter& p, const QColor& c) {
             QPen pen = strokePen(c);
             // Dash lengths count in pen widths: dashes of 0.136 and gaps of 0.102 here. Round
             // caps would add 0.085 to each dash and all but close the gaps.
             pen.setCapStyle(Qt::FlatCap);
             pen.setDashPattern({1.6, 1.2});
             p.setPen(pen);
             p.drawRoundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.14, 0.14);
         }},
        {"play.fill",
         [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(triangle({0.24, 0.1}, {0.9, 0.5}, {0.24, 0.9}));
         }},
        {"doc",
         [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c));
             p.drawPolygon(QPolygonF({{0.2, 0.06}, {0.58, 0.06}, {0.8, 0.28}, {0.8, 0.94}, {0.2, 0.94}}));
             p.drawPolyline(QPolygonF({{0.58, 0.06}, {0.58, 0.28}, {0.8, 0.28}}));
         }},
        {"folder",
         [](QPainter& p, const QColor& c) {
             p.setPen(strokePen(c));
             p.drawPolygon(QPolygonF(
                 {{0.06, 0.2}, {0.38, 0.2}, {0.48, 0.3}, {0.94, 0.3}, {0.94, 0.84}, {0.06, 0.84}}));
             p.drawLine(QPointF(0.06, 0.4), QPointF(0.94, 0.4));
         }},
        {"star",
         [](QPainter& p, const QColor& c) {
             QPolygonF star;
             // Ten corners, 36 degrees apart, alternate between radius 0.46 and 0.2. The start
             // angle points up because y grows downwards: i = 0 gives (0.5, 0.08).
             for (int i = 0; i < 10; ++i) {
                 double r = i % 2 ? 0.2 : 0.46;
                 double a = -M_PI / 2 + i * M_PI / 5;
                 star << QPointF(0.5 + r * std::cos(a), 0.54 + r * std::sin(a));
             }
             p.setPen(strokePen(c));
             p.drawPolygon(star);
         }},
        {"exclamationmark.triangle.fill",
         [](QPainter& p, const QColor& c) {
             QPainterPath body = triangle({0.5, 0.06}, {0.96, 0.9}, {0.04, 0.9});
             QPainterPath mark;
             mark.addRoundedRect(QRectF(0.45, 0.32, 0.1, 0.33), 0.05, 0.05);
             mark.addEllipse(QPointF(0.5, 0.76), 0.06, 0.06);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The mark is cut out of the triangle rather than painted over it, so what lies
             // behind shows through and one colour is enough.
             p.drawPath(body.subtracted(mark));
         }},
    };
    return table;
}

// Holds an empty function until setSymbolImages is called, so callers test it before calling it.
SymbolImages& symbolImages() {
    static SymbolImages images;
    return images;
}

bool painted(std::string_view name) { return symbols().contains(name); }

// Does not own the store. A null store or an icon the store lacks gives a null image, and the
// requested size is ignored, so an icon comes at its stored size.
class IconImageProvider : public QQuickImageProvider {
public:
    explicit IconImageProvider(IconStore* store) : QQuickImageProvider(QQuickImageProvider::Image), store_(store) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override {
        auto image = store_ ? store_->image(id.toStdString()) : std::nullopt;
        QImage out = image ? *image : QImage();
        if (size) {
            *size = out.size();
        }
        return out;
    }

private:
    IconStore* store_;
};

} // namespace

void setSymbolImages(SymbolImages images) { symbolImages() = std::move(images); }

bool knownSymbol(std::string_view name) {
    if (painted(name)) {
        return true;
    }
    // There is no query for a name alone, so a single black pixel is asked for and a null answer
    // means the symbol is unknown.
    const auto& images = symbolImages();
    return images && !images(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), Qt::black, QSize(1, 1))
                           .isNull();
}

QImage symbolImage(std::string_view name, const QColor& color, QSize pixels) {
    // A painter cannot work on an image without pixels, so an empty size gives the same null image
    // as an unknown name.
    if (pixels.isEmpty()) {
        return {};
    }
    if (auto it = symbols().find(name); it != symbols().end()) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are uninitialised, and the symbols cover only part of them.
        image.fill(Qt::transparent);
        const double side = std::min(pixels.width(), pixels.height());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved before scaling, so the offset is in pixels. For 30 by 20 pixels the side is 20 and
        // the glyph starts 5 pixels in from the left.
        painter.translate((pixels.width() - side) / 2, (pixels.height() - side) / 2);
        painter.scale(side, side);
        it->second(painter, color);
        return image;
    }
    const auto& images = symbolImages();
    return images ? images(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), color, pixels)
                  : QImage();
}

void registerPopupViews(QQmlEngine& engine, IconStore* store) {
    useQmlModule(engine, &qml_register_types_Quillfen_UI_Qt);
    // The engine takes ownership of the provider, so it is not deleted here.
    engine.addImageProvider(iconImageProviderName, new IconImageProvider(store));
}

SymbolItem::SymbolItem(QQuickItem* parent) : PaintedItem(parent) { setAntialiasing(true); }

// The three properties share one signal, so a change to one re-evaluates bindings on all of them;
// the comparison keeps an unchanged value from causing that or a repaint.
void SymbolItem::setName(const QString& name) {
    if (name != name_) {
        name_ = name;
        update();
        emit changed();
    }
}
void SymbolItem::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
        emit changed();
    }
}
void SymbolItem::setSize(double size) {
    if (size != size_) {
        size_ = size;
        update();
        emit changed();
    }
}

void SymbolItem::paint(QPainter* painter) {
    if (size_ <= 0) {
        return;
    }
    const std::string name = name_.toStdString();
    if (auto it = symbols().find(name); it != symbols().end()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate((width() - size_) / 2, (height() - size_) / 2);
        painter->scale(size_, size_);
        it->second(*painter, color_);
        return;
    }
    // The catalogue's symbols come as images: drawn at the screen's pixels so they stay sharp.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that the image has no fewer pixels than the screen shows: 15 points at a ratio
    // of 1.25 are 18.75, so 19.
    const int pixels = static_cast<int>(std::ceil(size_ * scale));
    QImage image = symbolImage(name, color_, QSize(pixels, pixels));
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle fixes the drawn size at size_ points, whatever the rounding above
    // added.
    painter->drawImage(QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), image);
}

PopupBackgroundItem::PopupBackgroundItem(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    // The properties are written straight to their members, with no setter to ask for a repaint,
    // so the signal does it.
    connect(this, &PopupBackgroundItem::changed, this, [this] { update(); });
}

void PopupBackgroundItem::paint(QPainter* painter) {
    paintPopupBackground(*painter, QRectF(0, 0, width(), height()),
                         {.kind = kind_, .color = color_, .endColor = endColor_, .opacity = fillOpacity_, .radius = radius_});
}

// A plain fill of radius 12 gives 14. The test for a gradient must match the one in
// paintPopupBackground: a kind painted with differing columns but given an end width would have
// its middle stretched from one column.
double PopupBackgroundItem::endWidth() const {
    // Two points more than the corner's curve and its antialiased edge reach.
    return !sliced_ || kind_ == QLatin1String("gradient") ? 0 : radius_ + 2;
}

void paintPopupBackground(QPainter& painter, const QRectF& bounds, const PopupBackground& background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, background.radius, background.radius);
    // Multiplies each colour's own alpha: an opacity of 0.5 over an alpha of 0.8 gives 0.4.
    painter.setOpacity(background.opacity);
    // The surface is cleared before a paint: the first fill replaces rather than blends,
    // the same pixels at a fraction of the cost of blending a translucent colour.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (background.kind == QLatin1String("gradient")) {
        QLinearGradient linear(bounds.topLeft(), bounds.bottomRight());
        linear.setColorAt(0, background.color);
        linear.setColorAt(1, background.endColor);
        painter.fillPath(shape, linear);
        // The light has to blend; still in Source mode it would replace the gradient with faint
        // white. It fades out 320 units from the corner, however large the popup is.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QRadialGradient light(bounds.topLeft(), 320);
        light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.1f));
        light.setColorAt(1, Qt::transparent);
        painter.fillPath(shape, light);
    } else {
        painter.fillPath(shape, background.color);
    }
    painter.restore();
}

ResizeGripItem::ResizeGripItem(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    // An item gets neither hover events nor mouse buttons unless it asks for them.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(this, &ResizeGripItem::changed, this, [this] { update(); });
    handle_.onResize = [this](const ResizePhase& phase) {
        // Looked up at each report, since the QPointer turns null when the popup's state is
        // destroyed before the grip.
        if (popup_) {
            popup_->reportResize(phase);
        }
    };
}

// Override cursors apply to the whole application, so a grip destroyed while hovered would
// otherwise leave its cursor behind.
ResizeGripItem::~ResizeGripItem() {
    if (cursorPushed_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

QObject* ResizeGripItem::popup() const { return popup_.data(); }

void ResizeGripItem::setPopup(QObject* popup) {
    // An object of another type casts to null, which clears the popup, and drags are then reported
    // to nobody.
    auto* typed = qobject_cast<PopupViewState*>(popup);
    if (typed != popup_) {
        popup_ = typed;
        emit changed();
    }
}

void ResizeGripItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 1);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    double w = width();
    double h = height();
    // Each stroke cuts the corner at a share k of the sides: in a 16 by 16 item, 0.25 runs from
    // (16, 12) to (12, 16).
    for (double k : {0.25, 0.55, 0.85}) {
        painter->drawLine(QPointF(w, h - k * h), QPointF(w - k * w, h));
    }
}

// Qt stacks override cursors, so each push needs exactly one pop. The flag records a pending push
// for the destructor; other answers change nothing.
void ResizeGripItem::apply(ResizeHandle::CursorChange change) {
    if (change == ResizeHandle::CursorChange::push) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeFDiagCursor));
        cursorPushed_ = true;
    } else if (change == ResizeHandle::CursorChange::pop) {
        QGuiApplication::restoreOverrideCursor();
        cursorPushed_ = false;
    }
}

void ResizeGripItem::hoverEnterEvent(QHoverEvent*) { apply(handle_.entered()); }
void ResizeGripItem::hoverLeaveEvent(QHoverEvent*) { apply(handle_.exited()); }

void ResizeGripItem::mousePressEvent(QMouseEvent* event) {
    // Global, because the item's own coordinates shift when the popup's corner moves during the
    // drag.
    QPointF p = event->globalPosition();
    handle_.pressed({p.x(), p.y()});
    event->accept();
}

void ResizeGripItem::mouseMoveEvent(QMouseEvent* event) {
    QPointF p = event->globalPosition();
    handle_.dragged({p.x(), p.y()});
}

void ResizeGripItem::mouseReleaseEvent(QMouseEvent* event) {
    // The handle is told whether the pointer is still over the grip, here in the item's own
    // coordinates.
    apply(handle_.released(contains(event->position())));
}

void ResizeGripItem::mouseUngrabEvent() {
    // The grab can be lost without a release, which would leave the drag open. The test keeps a
    // drag that has already ended from being released twice, and false counts the pointer as
    // outside.
    if (handle_.dragging()) {
        apply(handle_.released(false));
    }
}

} // namespace quillfen::ui
