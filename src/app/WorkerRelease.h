#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// Drops a worker (an engine, an explainer) on a pool thread: its last owner
// may block while it winds down, which the main thread must not. Private to
// the state's implementation.
template <typename T> void releaseOffMainThread(std::shared_ptr<T> worker) {
    if (worker) {
        (void)QtConcurrent::run([worker = std::move(worker)]() mutable { worker.reset(); });
    }
}
