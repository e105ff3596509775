#include "update/UpdateProgress.h"

#include <QCoreApplication>

void UpdateProgress::report(double fraction) const {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !onFraction_ || receiver_.isNull()) {
        return;
    }
    // Posted to the application object, which outlives every receiver, so the
    // weak reference is only looked at on the receiver's own thread.
    QMetaObject::invokeMethod(
        app,
        [receiver = receiver_, onFraction = onFraction_, fraction] {
            if (receiver) {
                onFraction(fraction);
            }
        },
        Qt::QueuedConnection);
}
