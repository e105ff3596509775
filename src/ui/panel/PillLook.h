#pragma once

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The small capsule buttons of the inline editor: how their fill reacts to
// the pointer and how big their title makes them. A colour whose alpha is at
// most 0.01 counts as none.
class PillLook final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Title font size (px); bold pills are a little wider.
    Q_PROPERTY(qreal fontSize READ fontSize CONSTANT)

public:
    explicit PillLook(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr qreal fontSize() { return 10; }

    // The fill drawn: pressed, the fill's alpha × 0.8 but at least 0.65;
    // hovered, × 0.92; without a fill, a wash of `label` at 0.08 while
    // hovered (pressed or not); otherwise transparent.
    Q_INVOKABLE static QColor fill(const QColor& fill, bool hovered, bool pressed, const QColor& label);
    Q_INVOKABLE static bool hasOutline(const QColor& border);
    // The title's measured size plus 16 (bold) or 14 across, plus 5 high,
    // rounded up; never lower than 18.
    Q_INVOKABLE static QSizeF size(qreal textWidth, qreal textHeight, bool bold);
};
