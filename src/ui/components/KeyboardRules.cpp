/*
 * Pure calculations and focus queries for keyboard use; they keep no state and move nothing, so
 * the caller applies the result.
 */
#include "ui/components/KeyboardRules.h"

#include <algorithm>

int KeyboardRules::steppedIndex(int current, int count, int step, int firstShown, int lastShown) {
    if (count <= 0) {
        return -1;
    }
    int target = 0;
    if (current < 0 || current >= count) {
        target = step > 0 ? (firstShown >= 0 ? firstShown : 0)
                          : (lastShown >= 0 ? lastShown : count - 1);
    } else {
        target = current + step;
    }
    // Also catches a shown row that is out of range. From row 9 of 10, a step of 1 gives 10 and
    // stays at 9.
    return std::clamp(target, 0, count - 1);
}

double KeyboardRules::revealOffset(double contentY, double viewHeight, double contentHeight,
                                   double itemTop, double itemBottom) {
    const double top = itemTop - revealMargin;
    const double bottom = itemBottom + revealMargin;
    double offset = contentY;
    if (bottom > contentY + viewHeight) {
        offset = bottom - viewHeight;
    }
    // Tested last so that the top wins. A view of 100 at offset 0 moves to 58 for an item from 120
    // to 150.
    if (top < offset) {
        offset = top;
    }
    const double last = std::max(0.0, contentHeight - viewHeight);
    return std::clamp(offset, 0.0, last);
}

bool KeyboardRules::holds(QQuickItem* ancestor, QQuickItem* item) {
    return ancestor && item && (item == ancestor || ancestor->isAncestorOf(item));
}

bool KeyboardRules::focusedByKeys(QObject* item) {
    return item && (item->property("visualFocus").toBool() || item->property("keyboardFocus").toBool());
}
