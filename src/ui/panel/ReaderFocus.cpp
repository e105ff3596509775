/*
 * Sends the accessibility event directly, leaving the keyboard focus where it is.
 */
#include "ui/panel/ReaderFocus.h"

#include <QAccessible>

void ReaderFocus::moveTo(QQuickItem* item) const {
    if (!item || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}
