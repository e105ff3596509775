#pragma once

#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Rows that wrap: children in order from the top-left corner, left to right,
// each at its implicit size with its width capped at the available width; a
// child starts a new row when the row is not empty and it would reach past
// the width. Rows are as high as their tallest child.
namespace FlowLayoutMath {

struct Result {
    QList<QRectF> frames;
    QSizeF size;
};

// `width` absent means unbounded: the result is then as wide as the widest
// row; given, the result is exactly that wide.
Result arrange(const QList<QSizeF>& idealSizes, std::optional<qreal> width, qreal horizontalSpacing,
               qreal verticalSpacing);

} // namespace FlowLayoutMath

// The layout as a Qt Quick item. Its implicit size is the unbounded
// arrangement; once it is given a width, its implicit height follows the
// arrangement for that width.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal horizontalSpacing READ horizontalSpacing WRITE setHorizontalSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal verticalSpacing READ verticalSpacing WRITE setVerticalSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal horizontalSpacing() const { return horizontalSpacing_; }
    qreal verticalSpacing() const { return verticalSpacing_; }
    void setHorizontalSpacing(qreal value);
    void setVerticalSpacing(qreal value);
    Q_SIGNAL void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    void relayout();

    qreal horizontalSpacing_ = 8;
    qreal verticalSpacing_ = 8;
};
