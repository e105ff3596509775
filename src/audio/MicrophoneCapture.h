#pragma once

#include "platform/PulseAudioContext.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class PCMRingBuffer;
namespace PulseAudio {
class RecordStream;
}

// Records one chosen input device (a sound-server source, by its index),
// converted to mono 16 kHz float samples, into the ring. When the device's
// format changes or its stream ends (unplugged, server restarted) the capture
// reopens the same device after 0.25 s, then twice more 0.6 s apart; the
// third failure is reported through onStopped.
//
// A main-thread object: start, stop, the restarts and onStopped all run on
// the thread that created it, which must run a Qt event loop. Destroying it
// stops it. A device change is looked up on a pool thread, so a server that
// hangs never holds up the main thread's handling of it. The capture shares
// the ring, so the ring lasts for as long as the capture may write into it.
class MicrophoneCapture {
public:
    struct CaptureError {
        enum class Kind {
            DeviceSetFailed, // the device cannot be opened; `status` is the server's error number
            NoInputFormat,   // the device reports no rate or no channels
            Platform,        // the sound server's own error
        };
        Kind kind = Kind::Platform;
        int status = 0;
        PulseAudio::Error platform{};

        QString description() const;
    };

    explicit MicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring);
    ~MicrophoneCapture();

    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    // Called once the third restart attempt has failed.
    std::function<void(const std::optional<CaptureError>&)> onStopped;

    // Resets the capture, then opens the device. Blocks briefly on the
    // sound server.
    std::expected<void, CaptureError> start(std::uint32_t deviceID);

    // Marks the capture stopped, cancels a pending restart, closes the
    // stream and forgets the device.
    void stop();

private:
    std::expected<void, CaptureError> startEngine(std::uint32_t deviceID);
    void tearDownEngine();
    void handleConfigurationChange(std::uint64_t generation, bool streamEnded,
                                   std::optional<PulseAudio::SampleSpec> newFormat);
    void scheduleRestart(std::uint32_t deviceID, int attempt);
    void attemptRestart(std::uint32_t deviceID, int attempt);

    const std::shared_ptr<PCMRingBuffer> ring_;
    std::unique_ptr<PulseAudio::RecordStream> engine_;
    std::optional<PulseAudio::SampleSpec> activeFormat_;
    bool engineEnded_ = false;
    int configObserver_ = 0;
    // Looks the device up after each event of the current stream.
    struct ChangeWatch;
    std::shared_ptr<ChangeWatch> changeWatch_;
    // Tells the events of the current stream from those of one torn down.
    std::uint64_t generation_ = 0;
    std::optional<std::uint32_t> currentDeviceID_;
    bool isStopped_ = true;

    QTimer reconfigureTimer_;
    std::uint32_t pendingDeviceID_ = 0;
    int pendingAttempt_ = 0;

    // Receives the hand-overs from the sound server's thread; events posted
    // to it are dropped with it.
    QObject mainThread_;
};
