#pragma once

#include "platform/PulseAudioContext.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class PCMRingBuffer;

// Records what the computer plays: the monitor of the default output (the
// default sink), converted to mono 16 kHz float samples and appended to the
// ring. When the default output changes, recording moves to the new output's
// monitor, or stays on the old one when the new one cannot be recorded. One
// stream at most writes into the ring at any time, and destroying the
// capture stops its stream. The capture shares the ring, so that it may be
// stopped on a worker after its owner has gone.
//
// start() and stop() block for a moment on the sound server; call them from a
// worker thread, never from the sound server's own.
class SystemAudioCapture {
public:
    struct CaptureError {
        enum class Kind {
            NoAudioOutput, // no default output, or its monitor is missing or is no monitor
            Platform,      // the sound server's own error
        };
        Kind kind = Kind::Platform;
        PulseAudio::Error platform{};

        QString description() const;
    };
    using OnStopped = std::function<void(const std::optional<CaptureError>&)>;

    explicit SystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring);
    // Stops recording. From any other thread it also waits until no
    // follow-up of the capture runs; from inside onStopped (the owner
    // letting go from its callback) it returns at once, and the follow-up
    // under way finishes on its own.
    ~SystemAudioCapture();

    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    // Called once when recording ended by itself (the output went away with
    // no other to follow, the server died), after the capture let go of its
    // stream. Runs on the capture's own worker thread and may release the
    // capture. Set it before start(), which takes it over.
    OnStopped onStopped;

    // Starts recording the default output's monitor. A running capture is
    // stopped first.
    std::expected<void, CaptureError> start();

    // Stops recording; nothing happens when there is no stream.
    std::expected<void, CaptureError> stop();

    // The monitor source being recorded, empty when there is none.
    QString sourceName() const;

private:
    // The stream, its follow-ups and their worker: shared with the work
    // queued on that worker, so that releasing the capture from one of its
    // own callbacks leaves the work under way something to finish on.
    class Core;
    std::shared_ptr<Core> core_;
};
