/*
 * Works out window corners from rectangles alone, touching no window or screen: callers look up
 * the geometry first and move the window themselves.
 */
#include "ui/shell/Placement.h"

#include <algorithm>

namespace Placement {

namespace {

int clampAxis(int value, int low, int high) {
    // A window larger than the screen keeps its top-left corner on screen.
    return std::max(low, std::min(value, high));
}

} // namespace

QPoint popupOrigin(const QRect& trayIcon, const QPoint& pointer, const QRect& available, const QSize& size) {
    // QRect's right() and bottom() lie one pixel inside the edge, hence each + 1 below. On a 1920
    // × 1080 area at (0, 0), a 24-pixel icon at (1800, 0) and a 360 × 520 popup give x = 1811 -
    // 180 = 1631, clamped to 1560, and y = 23 + 1 + 4 = 28.
    const QRect anchor = trayIcon.isValid() && !trayIcon.isEmpty() ? trayIcon : QRect(pointer, QSize(1, 1));
    const int x = anchor.center().x() - size.width() / 2;
    const bool below = anchor.center().y() < available.center().y();
    const int y = below ? anchor.bottom() + 1 + popupGap : anchor.top() - popupGap - size.height();
    return {clampAxis(x, available.left(), available.right() + 1 - size.width()),
            clampAxis(y, available.top(), available.bottom() + 1 - size.height())};
}

std::optional<QPoint> detachedOrigin(const std::optional<QPoint>& anchor, bool newlyMade,
                                     const std::optional<QRect>& available, const QSize& frameSize) {
    if (anchor) {
        return anchor;
    }
    if (newlyMade && available) {
        // In an area 1920 wide from 0, a 360-wide frame gets x = 1920 - 360 - 16 = 1544.
        return QPoint(available->right() + 1 - frameSize.width() - detachedInset, available->top() + detachedInset);
    }
    return std::nullopt;
}

QPoint centred(const QRect& available, const QSize& size) {
    return {available.left() + (available.width() - size.width()) / 2,
            available.top() + (available.height() - size.height()) / 2};
}

} // namespace Placement
