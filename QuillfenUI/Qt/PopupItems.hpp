#pragma once
#include <functional>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "QuillfenUI/Qt/PaintedItem.hpp"
#include "QuillfenUI/ResizeHandle.hpp"

class QQmlEngine;

namespace quillfen::ui {

class IconStore;
class PopupViewState;

// The image provider that serves imported icon images to the views.
inline const QString iconImageProviderName = QStringLiteral("quillfenicons");

// Symbols the views do not paint themselves, drawn by the app from its catalogue: the
// named one in `color` into an image of `pixels`, or a null image when it has none.
using SymbolImages = std::function<QImage(const QString& name, const QColor& color, QSize pixels)>;
// Set once at start, before any view paints (main thread only); until then the views
// draw only the symbols of their own table.
void setSymbolImages(SymbolImages images);

// Whether the views can draw a symbol of this name.
bool knownSymbol(std::string_view name);
// The named symbol in `color`, centred in an image of `pixels`; a null image when the
// views cannot draw it.
QImage symbolImage(std::string_view name, const QColor& color, QSize pixels);

// Readies the engine for the views of the QML module Quillfen.UI.Qt (its types and files)
// and gives it the icon images of store, which must outlive the engine.
void registerPopupViews(QQmlEngine& engine, IconStore* store);

// One symbol of our own table, drawn in a colour, centred at a point size.
class SymbolItem : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
public:
    explicit SymbolItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double size() const { return size_; }
    void setSize(double size);

signals:
    void changed();

private:
    QString name_;
    QColor color_;
    double size_ = 0;
};

// The popup's background: the desktop's translucent fill, a solid colour, or a
// diagonal gradient with a soft light in its top leading corner, in a rounded shape.
class PopupBackgroundItem : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind MEMBER kind_ NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(QColor endColor MEMBER endColor_ NOTIFY changed)
    Q_PROPERTY(double fillOpacity MEMBER fillOpacity_ NOTIFY changed)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY changed)
    Q_PROPERTY(bool sliced MEMBER sliced_ NOTIFY changed)
public:
    explicit PopupBackgroundItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    // Sliced, a fill of one colour is held as its rounded ends and one column between them;
    // a gradient is not alike from end to end, and is held whole.
    double endWidth() const override;

signals:
    void changed();

private:
    QString kind_;
    QColor color_;
    QColor endColor_;
    double fillOpacity_ = 1;
    double radius_ = 0;
    bool sliced_ = false;
};

struct PopupBackground {
    QString kind;
    QColor color;
    QColor endColor;
    double opacity = 1;
    double radius = 0;
};

// Paints the background over `bounds` of a surface that is transparent there (as a
// painted item's is when it paints).
void paintPopupBackground(QPainter& painter, const QRectF& bounds, const PopupBackground& background);

// The resize grip: three strokes in the bottom right corner, and the pointer handling
// that reports a drag in global points (y down) to the popup's state.
class ResizeGripItem : public quillfen::ui::PaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
public:
    explicit ResizeGripItem(QQuickItem* parent = nullptr);
    ~ResizeGripItem() override;
    void paint(QPainter* painter) override;

    QObject* popup() const;
    void setPopup(QObject* popup);

signals:
    void changed();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void apply(ResizeHandle::CursorChange change);

    QPointer<PopupViewState> popup_;
    QColor color_;
    ResizeHandle handle_;
    bool cursorPushed_ = false;
};

} // namespace quillfen::ui
