/*
 * Computes wrapped rows in a pure function, arrange(), and applies them to the child items in
 * relayout(). Changes to spacing, width, children or a child's implicit size or visibility call
 * polish(), which gathers several changes into one relayout() before the next frame. Completion of
 * the component lays out directly.
 */
#include "ui/components/FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace FlowLayoutMath {

Result arrange(const QList<QSizeF>& idealSizes, std::optional<qreal> width, qreal horizontalSpacing,
               qreal verticalSpacing) {
    const bool bounded = width && std::isfinite(*width);
    Result result;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widestRow = 0;
    for (const QSizeF& ideal : idealSizes) {
        qreal childWidth = ideal.width();
        if (bounded && *width < childWidth) {
            childWidth = std::max<qreal>(0, *width);
        }
        // The first child of a row never wraps.
        if (bounded && x > 0 && x + childWidth > *width) {
            y += rowHeight + verticalSpacing;
            x = 0;
            rowHeight = 0;
        }
        result.frames.push_back(QRectF(x, y, childWidth, ideal.height()));
        rowHeight = std::max(rowHeight, ideal.height());
        // Measured before the gap is added, so no trailing spacing counts towards the width.
        widestRow = std::max(widestRow, x + childWidth);
        x += childWidth + horizontalSpacing;
    }
    const qreal height = idealSizes.isEmpty() ? 0 : y + rowHeight;
    result.size = QSizeF(bounded ? *width : widestRow, height);
    return result;
}

} // namespace FlowLayoutMath

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setHorizontalSpacing(qreal value) {
    if (qFuzzyCompare(horizontalSpacing_, value)) {
        return;
    }
    horizontalSpacing_ = value;
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::setVerticalSpacing(qreal value) {
    if (qFuzzyCompare(verticalSpacing_, value)) {
        return;
    }
    verticalSpacing_ = value;
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Without this a child that moved to another parent would go on triggering layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is left out because the arrangement depends on the width alone.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())) {
        polish();
    }
}

void FlowLayout::componentComplete() {
    QQuickItem::componentComplete();
    relayout();
}

void FlowLayout::updatePolish() {
    relayout();
}

void FlowLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowLayout::relayout() {
    QList<QQuickItem*> shown;
    QList<QSizeF> ideal;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible()) {
            continue;
        }
        shown.push_back(child);
        ideal.push_back(QSizeF(child->implicitWidth(), child->implicitHeight()));
    }
    // The implicit width must not depend on the current width, or a parent that sizes by it would
    // feed the layout its own result.
    const auto unbounded = FlowLayoutMath::arrange(ideal, std::nullopt, horizontalSpacing_, verticalSpacing_);
    setImplicitWidth(unbounded.size.width());
    // Until a width is given, lay out as one unbounded row set.
    const std::optional<qreal> available =
        widthValid() || width() > 0 ? std::optional<qreal>(width()) : std::nullopt;
    const auto placed = FlowLayoutMath::arrange(ideal, available, horizontalSpacing_, verticalSpacing_);
    // Hidden children are in neither list, so index i means the same child in shown and in frames.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF& frame = placed.frames[i];
        shown[i]->setPosition(frame.topLeft());
        shown[i]->setSize(frame.size());
    }
    setImplicitHeight(placed.size.height());
}
