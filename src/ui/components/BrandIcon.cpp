/*
 * Paints the brand tile from proportions of its side, so one routine serves every size. paint()
 * centres a square in the item and hands over to the static paintTile(), which needs no item and
 * can draw on another painter. The setters only store, notify and ask for a repaint.
 */
#include "ui/components/BrandIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

BrandIcon::BrandIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

void BrandIcon::setSize(qreal size) {
    if (qFuzzyCompare(size_, size)) {
        return;
    }
    size_ = size;
    // Only the implicit size follows; a width or height set from outside still wins, and paint()
    // uses the actual one.
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

void BrandIcon::setShowActiveDot(bool show) {
    if (showActiveDot_ == show) {
        return;
    }
    showActiveDot_ = show;
    Q_EMIT showActiveDotChanged();
    update();
}

void BrandIcon::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    painter->save();
    // In an item of 30 by 20 the side is 20 and the tile moves 5 to the right.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    paintTile(*painter, side, showActiveDot_);
    painter->restore();
}

void BrandIcon::paintTile(QPainter& painter, qreal s, bool activeDot) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, s, s);
    const qreal radius = s * 0.245;

    QLinearGradient fill(QPointF(0.18 * s, 0.04 * s), QPointF(0.82 * s, 0.96 * s));
    fill.setColorAt(0.0, QColor(75, 125, 255));
    fill.setColorAt(0.6, QColor(29, 63, 168));
    fill.setColorAt(1.0, QColor(13, 148, 103));
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    painter.fillPath(shape, fill);

    const qreal rimWidth = std::max(s * 0.04, 0.75);
    QLinearGradient rim(QPointF(0, 0), QPointF(0, s));
    rim.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.42f));
    rim.setColorAt(1.0, QColor::fromRgbF(1, 1, 1, 0.08f));
    // A pen straddles its path, so the rim is inset by half its width to stay inside the tile; the
    // corner radius shrinks by as much.
    const QRectF rimRect = tile.adjusted(rimWidth / 2, rimWidth / 2, -rimWidth / 2, -rimWidth / 2);
    painter.setPen(QPen(QBrush(rim), rimWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rimRect, radius - rimWidth / 2, radius - rimWidth / 2);

    // The glyph on a 32-unit grid inside a box of 0.62 of the tile.
    const qreal f = s * 0.62;
    const qreal ox = (s - f) * 0.5 + f * 0.01875;
    const qreal oy = (s - f) * 0.5;
    const qreal unit = f / 32;
    struct Bar {
        qreal x, top, bottom;
    };
    constexpr Bar bars[] = {{5, 13, 19}, {10, 9, 23}, {15, 5, 27}, {20, 10, 22}, {25, 13, 19}};
    QPainterPath path;
    for (const Bar& bar : bars) {
        path.moveTo(ox + bar.x * unit, oy + bar.top * unit);
        path.lineTo(ox + bar.x * unit, oy + bar.bottom * unit);
    }
    // The floor keeps the bars visible when small: at side 19, f is 11.78 and 0.075 of it only
    // 0.88, so 1.2 is used.
    QPen pen(Qt::white, std::max(f * 0.075, 1.2));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPath(path);

    if (activeDot) {
        const qreal r = std::max(f * 0.078125, 1.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(52, 211, 153));
        painter.drawEllipse(QPointF(ox + f * 0.76875, oy + f * 0.253125), r, r);
    }
}
