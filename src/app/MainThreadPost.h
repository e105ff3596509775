#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

// Hands `job` to the main thread from any thread. The job runs with the
// target when it still exists by then and is dropped otherwise. The
// application object receives the post, not the target, so a target that is
// being destroyed on the main thread is never touched from elsewhere.
template <typename T, typename Job> void postToMainThread(QPointer<T> target, Job job) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = std::move(target), job = std::move(job)]() mutable {
            if (target) {
                job(*target);
            }
        },
        Qt::QueuedConnection);
}
