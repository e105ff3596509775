#pragma once

#include "audio/PCMFormatConverter.h"
#include "platform/PulseAudioContext.h"
#include "platform/SerialQueue.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PCMRingBuffer;
namespace PulseAudio {
class RecordStream;
}

// Records what the computer plays: the monitor of the default output (the
// default sink), converted to mono 16 kHz float samples and appended to the
// ring. When the default output changes, recording moves to the new output's
// monitor, or stays on the old one when the new one cannot be recorded. One
// stream at most writes into the ring at any time, and destroying the
// capture stops its stream.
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

    explicit SystemAudioCapture(PCMRingBuffer& ring);
    ~SystemAudioCapture();

    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    // Called once when recording ended by itself (the output went away with
    // no other to follow, the server died), after the capture let go of its
    // stream. Runs on the capture's own worker thread; set it before start().
    std::function<void(const std::optional<CaptureError>&)> onStopped;

    // Starts recording the default output's monitor. A running capture is
    // stopped first.
    std::expected<void, CaptureError> start();

    // Stops recording; nothing happens when there is no stream.
    std::expected<void, CaptureError> stop();

    // The monitor source being recorded, empty when there is none.
    QString sourceName() const;

private:
    struct Opened {
        std::unique_ptr<PulseAudio::RecordStream> stream;
        QString sinkName;
    };

    std::expected<Opened, CaptureError> openMonitorOf(const QString& sinkName,
                                                      std::uint64_t generation);
    std::expected<Opened, CaptureError> openDefaultMonitor(std::uint64_t generation);
    void followDefaultOutput();
    void handleStreamEnded(std::uint64_t generation, const PulseAudio::Error& error);
    bool install(Opened opened, std::uint64_t generation);
    // Ends the capture with `error` unless it was stopped or moved on since.
    void report(std::uint64_t generation, const CaptureError& error);

    PCMRingBuffer& ring_;
    // Used only on the sound server's thread, by the stream's callbacks.
    PCMFormatConverter converter_{16000.0};

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::unique_ptr<PulseAudio::RecordStream> stream_;
    QString sinkName_;
    bool running_ = false;
    std::uint64_t generation_ = 0; // bumped whenever the stream is replaced or dropped
    int observer_ = 0;

    // Follows default-output changes and stream ends off the server's thread.
    // Declared last so that it drains before anything above goes away.
    SerialQueue control_{"quillmere.audio.control"};
};
