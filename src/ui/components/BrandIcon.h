#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

// The brand tile: a rounded gradient square with five white bars and, when
// asked, the green activity dot. Decorative: no input, no accessible name.
class BrandIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool showActiveDot READ showActiveDot WRITE setShowActiveDot NOTIFY showActiveDotChanged)

public:
    explicit BrandIcon(QQuickItem* parent = nullptr);

    qreal size() const { return size_; }
    void setSize(qreal size);
    Q_SIGNAL void sizeChanged();
    bool showActiveDot() const { return showActiveDot_; }
    void setShowActiveDot(bool show);
    Q_SIGNAL void showActiveDotChanged();

    void paint(QPainter* painter) override;
    // Draws the tile of side `side` with its top-left corner at the origin.
    static void paintTile(QPainter& painter, qreal side, bool activeDot);

private:
    qreal size_ = 19;
    bool showActiveDot_ = false;
};
