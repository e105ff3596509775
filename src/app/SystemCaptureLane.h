#pragma once

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class SystemAudioSource;

// Where the system-audio captures of the process start and stop: one worker
// that takes them in turn, since both calls wait for the sound server. As
// every capture of the system ring passes through it, a capture released
// here has stopped writing before any capture queued after it starts, so
// only one stream at a time writes into the ring.
namespace SystemCaptureLane {

struct Started {
    // Present when the capture runs and its start is still current.
    std::shared_ptr<SystemAudioSource> capture;
    std::optional<QString> failure;
};

// Starts the capture. When `current` no longer holds `generation` by the
// time the start's turn comes, the capture is dropped unstarted; when it no
// longer does once the start returns, the capture is stopped and dropped
// right there, before anything queued behind it. Either way it comes back
// absent without a failure.
QFuture<Started> start(std::shared_ptr<SystemAudioSource> capture, quint64 generation,
                       std::shared_ptr<const std::atomic<quint64>> current);

// Stops the capture and drops it. The future finishes once it has stopped.
QFuture<void> release(std::shared_ptr<SystemAudioSource> capture);

// Waits until every start and release queued so far has run, giving up at
// `deadline`; true when they all have. For the exit: a stop still queued
// when the process ends would run while the sound-server connection is
// being torn down.
bool waitForPending(std::chrono::steady_clock::time_point deadline);

} // namespace SystemCaptureLane
