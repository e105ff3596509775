#include "app/SystemCaptureLane.h"

#include "app/CapturePorts.h"
#include "platform/SerialQueue.h"

#include <QPromise>

namespace SystemCaptureLane {

namespace {

// Never destroyed: the connection to the sound server that the captures use
// is a static of its own, and which of the two would end first at exit is
// not known. The exit waits for what is queued (waitForPending); a job still
// queued after that is dropped with the process.
SerialQueue& lane() {
    static auto* queue = new SerialQueue("quillmere.audio.capture");
    return *queue;
}

} // namespace

QFuture<Started> start(std::shared_ptr<SystemAudioSource> capture, quint64 generation,
                       std::shared_ptr<const std::atomic<quint64>> current) {
    auto promise = std::make_shared<QPromise<Started>>();
    promise->start();
    QFuture<Started> future = promise->future();
    (void)lane().submit([promise, capture = std::move(capture), generation,
                         current = std::move(current)]() mutable {
        Started result;
        // A start superseded while it waited here is not begun: after a
        // burst of starts and stops, the one that counts is not kept
        // waiting behind captures that would only be stopped again.
        if (current->load() != generation) {
            capture.reset();
        } else if (auto started = capture->start(); !started) {
            result.failure = started.error();
            capture.reset();
        } else if (current->load() != generation) {
            capture->stop();
            capture.reset();
        } else {
            result.capture = std::move(capture);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

QFuture<void> release(std::shared_ptr<SystemAudioSource> capture) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    (void)lane().submit([promise, capture = std::move(capture)]() mutable {
        if (capture) {
            capture->stop();
            capture.reset();
        }
        promise->finish();
    });
    return future;
}

bool waitForPending(std::chrono::steady_clock::time_point deadline) {
    if (lane().isCurrent()) {
        return true;
    }
    // A marker behind the jobs already queued; when the wait gives up it
    // stays queued and runs later, harmlessly.
    return lane().submit([] {}).wait_until(deadline) == std::future_status::ready;
}

} // namespace SystemCaptureLane
