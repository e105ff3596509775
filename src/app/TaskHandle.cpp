/*
 * Completion is a one-way latch: callbacks wait in a list until the work finishes, and later ones
 * are posted directly. Either way they run from the event loop, not inside the call.
 */
#include "app/TaskHandle.h"

#include <QMetaObject>

namespace {

void post(const QPointer<QObject>& context, std::function<void()> then) {
    if (!context) {
        return;
    }
    QMetaObject::invokeMethod(
        context.data(),
        [context, then = std::move(then)] {
            if (context) {
                then();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void TaskHandle::finish() {
    // A repeated call posts nothing, so no waiter runs twice.
    if (finished_) {
        return;
    }
    finished_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) {
        post(waiter.context, std::move(waiter.then));
    }
}

void TaskHandle::whenFinished(QObject* context, std::function<void()> then) {
    if (finished_) {
        post(context, std::move(then));
        return;
    }
    waiters_.push_back({context, std::move(then)});
}
