#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// How the views follow the keyboard: which row the arrow keys reach in a
// list, how far a scrolling view moves to show the item that took the
// focus, and where the focus is.
class KeyboardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit KeyboardRules(QObject* parent = nullptr) : QObject(parent) {}

    // The room kept clear around a revealed item: its focus ring and a
    // little of what is beside it.
    static constexpr double revealMargin = 8;

    // The row an arrow key moves to from `current` in a list of `count`
    // rows: `step` rows on, never past either end. From no row (-1) the
    // first step lands on the first row in view going down, on the last
    // row in view going up (`firstShown` and `lastShown`, -1 when unknown).
    // -1 for an empty list.
    Q_INVOKABLE static int steppedIndex(int current, int count, int step, int firstShown,
                                        int lastShown);

    // The scroll offset that shows an item from `itemTop` to `itemBottom`
    // (content coordinates) in a view of `viewHeight` scrolled to
    // `contentY`: unchanged while it shows whole, otherwise the least move
    // that shows it with the margin, its top first when it is taller than
    // the view, and never past the content's ends.
    Q_INVOKABLE static double revealOffset(double contentY, double viewHeight, double contentHeight,
                                           double itemTop, double itemBottom);

    // Whether `item` is `ancestor` or lies inside it; false for no item.
    Q_INVOKABLE static bool holds(QQuickItem* ancestor, QQuickItem* item);
    // Whether the keyboard gave `item` the focus: a control shows its ring
    // (`visualFocus`), a list its key row (`keyboardFocus`).
    Q_INVOKABLE static bool focusedByKeys(QObject* item);
};
