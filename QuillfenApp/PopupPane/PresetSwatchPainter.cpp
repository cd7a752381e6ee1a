/*
 * Paints a preset's swatch: a rounded ground, a faint prompt line and a miniature popup of three
 * rows made of plain bars. Its colours come from the item's look properties, and a change of them
 * schedules a repaint. The miniature is built from fixed sizes and measured before it is drawn, so
 * only the ground follows the item's size.
 */
#include "QuillfenApp/PopupPane/PresetSwatchPainter.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

namespace quillfen::popuppane {

namespace {

constexpr double kCorner = 14;
constexpr double kInset = 9;
constexpr double kGap = 5;
constexpr double kBar = 4;
// The miniature: its place under the prompt line, its padding, border and corners.
constexpr double kMiniIndent = 12;
constexpr double kMiniPadding = 6;
constexpr double kMiniCorner = 6;
// A row: the match, the name and the description, with the selected row's padding.
constexpr double kMatchWidth = 7;
constexpr double kDescriptionWidth = 24;
constexpr double kPartGap = 3;
constexpr double kSelectedPadding = 2;
constexpr double kSelectedCorner = 3;
// The number of widths also sets the number of rows, and kSelectedRow must stay below it.
constexpr std::array<double, 3> kNameWidths{22, 16, 19};
constexpr int kSelectedRow = 1;

// Scales the alpha the colour already has: 0.5 faded by 0.8 gives 0.4.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Half the height as radius makes round ends. It relies on paint() having switched the pen off and
// leaves its brush set.
void pill(QPainter& painter, QRectF bar, const QColor& color) {
    painter.setBrush(color);
    painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
}

// The first row takes 7 + 3 + 22 + 3 + 24 = 59, the selected one 57 with its padding and the last
// 56.
double rowWidth(size_t row) {
    const double padding = row == kSelectedRow ? 2 * kSelectedPadding : 0;
    return kMatchWidth + kPartGap + kNameWidths[row] + kPartGap + kDescriptionWidth + padding;
}

} // namespace

PresetSwatchPainter::PresetSwatchPainter(QQuickItem* parent) : PaintedItem(parent) {
    setAntialiasing(true);
    setImplicitHeight(kHeight);
    connect(this, &PresetSwatchPainter::looksChanged, this, [this] { update(); });
}

void PresetSwatchPainter::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill_);
    // Limits the radius to half the shorter side, so a 20 wide item gets 10.
    const double corner = std::min({kCorner, width() / 2, height() / 2});
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), corner, corner);

    // The prompt line: two faint words.
    pill(*painter, QRectF(kInset, kInset, 18, kBar), faded(muted_, 0.55));
    pill(*painter, QRectF(kInset + 18 + kPartGap, kInset, 14, kBar), faded(muted_, 0.35));

    // The miniature popup, its border inside its edge.
    double rowsWidth = 0;
    double rowsHeight = 0;
    // Gives a width of 59 and a height of 4 + 13 + 9 = 26, so the miniature measures 71 by 38 with
    // its padding.
    for (size_t row = 0; row < kNameWidths.size(); ++row) {
        rowsWidth = std::max(rowsWidth, rowWidth(row));
        rowsHeight += kBar + (row == kSelectedRow ? 2 * kSelectedPadding : 0) + (row > 0 ? kGap : 0);
    }
    const QRectF mini(kInset + kMiniIndent, kInset + kBar + kGap, rowsWidth + 2 * kMiniPadding,
                      rowsHeight + 2 * kMiniPadding);
    QPainterPath outer;
    outer.addRoundedRect(mini, kMiniCorner, kMiniCorner);
    QPainterPath inner;
    inner.addRoundedRect(mini.adjusted(1, 1, -1, -1), kMiniCorner - 1, kMiniCorner - 1);
    QLinearGradient ground(mini.topLeft(), mini.topRight());
    ground.setColorAt(0, background_);
    ground.setColorAt(1, backgroundEnd_);
    painter->setBrush(ground);
    painter->drawPath(inner);
    painter->setBrush(edge_);
    // Fills only the ring between the two outlines, so a translucent edge doesn't mix with the
    // ground.
    painter->drawPath(outer.subtracted(inner));

    double y = mini.top() + kMiniPadding;
    for (size_t row = 0; row < kNameWidths.size(); ++row) {
        double x = mini.left() + kMiniPadding;
        double barY = y;
        if (row == kSelectedRow) {
            // Rebuilt from its channels to drop the match colour's own alpha, so the highlight's
            // opacity is 0.22 for any preset.
            painter->setBrush(faded(QColor(match_.red(), match_.green(), match_.blue()), 0.22));
            painter->drawRoundedRect(QRectF(x, y, rowWidth(row), kBar + 2 * kSelectedPadding), kSelectedCorner,
                                     kSelectedCorner);
            x += kSelectedPadding;
            barY += kSelectedPadding;
        }
        pill(*painter, QRectF(x, barY, kMatchWidth, kBar), match_);
        x += kMatchWidth + kPartGap;
        pill(*painter, QRectF(x, barY, kNameWidths[row], kBar), name_);
        x += kNameWidths[row] + kPartGap;
        pill(*painter, QRectF(x, barY, kDescriptionWidth, kBar), faded(description_, 0.8));
        // Must advance as the measuring loop above does, or the rows no longer fit the miniature.
        y += kBar + (row == kSelectedRow ? 2 * kSelectedPadding : 0) + kGap;
    }
}

} // namespace quillfen::popuppane
