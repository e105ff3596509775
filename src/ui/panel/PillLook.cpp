/*
 * Derives a pill's fill, outline and size from its colours and measured title; one visibility test
 * decides for both fill and outline.
 */
#include "ui/panel/PillLook.h"

#include <algorithm>
#include <cmath>

namespace {

bool isPainted(const QColor& colour) {
    // An invalid QColor still reports full alpha, so validity is tested as well.
    return colour.isValid() && colour.alphaF() > 0.01f;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

} // namespace

QColor PillLook::fill(const QColor& fill, bool hovered, bool pressed, const QColor& label) {
    if (isPainted(fill)) {
        const double alpha = fill.alphaF();
        // Pressed is tested before hovered, as both usually hold together. Alpha 1 becomes 0.8,
        // while 0.5 is raised to 0.65.
        if (pressed) {
            return withAlpha(fill, std::max(alpha * 0.8, 0.65));
        }
        return hovered ? withAlpha(fill, std::min(alpha * 0.92, 1.0)) : fill;
    }
    return hovered ? withAlpha(label, 0.08) : QColor(Qt::transparent);
}

bool PillLook::hasOutline(const QColor& border) {
    return isPainted(border);
}

QSizeF PillLook::size(qreal textWidth, qreal textHeight, bool bold) {
    return {std::ceil(textWidth) + (bold ? 16 : 14), std::max(std::ceil(textHeight) + 5, qreal(18))};
}
