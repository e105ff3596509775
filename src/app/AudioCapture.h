#pragma once

#include "app/AudioSource.h"
#include "app/StateField.h"
#include "audio/AudioInputDevice.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureBackend;
class MicrophoneEchoFilter;
class MicrophoneSource;
class PCMRingBuffer;
class SystemAudioSource;

// The session's sound: the system stream and the microphone, each writing
// into its ring, started as the source asks, stopped with the session and
// rebuilt once after an interruption; and the list of input devices. The
// system stream starts and stops on a worker of its own (the sound server
// may be slow to answer). When both run, the microphone's sound reaches its
// ring through an echo filter that removes what it picked up of the system
// audio. Owned by the application state; main thread only.
class AudioCapture final : public QObject {
    Q_OBJECT
    QM_FIELD(std::vector<AudioInputDevice>, inputDevices, InputDevices)

public:
    // What capture needs of the session.
    struct Hooks {
        // The source to record now.
        std::function<AudioSource()> source;
        // Only a recording session is recovered after an interruption.
        std::function<bool()> recording;
        // The capture could not be rebuilt: the session shows why.
        std::function<void(const QString&)> failSession;
    };

    // `workerGeneration`: the session's generation, which a stop bumps; a
    // start or a recovery that resumes after that finds itself superseded,
    // here and on the capture worker alike.
    AudioCapture(std::shared_ptr<CaptureBackend> backend, std::shared_ptr<PCMRingBuffer> systemRing,
                 std::shared_ptr<PCMRingBuffer> microphoneRing,
                 std::shared_ptr<std::atomic<quint64>> workerGeneration, Hooks hooks,
                 QObject* parent = nullptr);
    // A system stream still running is stopped on its worker.
    ~AudioCapture() override;

    SystemAudioSource* system() const { return system_.get(); }
    MicrophoneSource* microphone() const { return microphone_.get(); }

    // These report a failure as the error's description; none means success.
    // Only what is missing is started: a capture already writing into a ring
    // is never joined by a second one. The device list is read on a worker,
    // so the microphone's start waits for it too.
    QFuture<std::optional<QString>> start();
    // Stops both; a recovery waiting ends.
    void stop();
    // A stop is coming: what the microphone has heard so far reaches its
    // ring now, past the echo filter, for the pipeline's last read.
    void settleMicrophone();
    // A capture reported that it stopped on its own: after a pause, what the
    // source asks for is started again.
    QFuture<void> handleStopped();

    // The list is read on a worker (the sound server may be slow to answer);
    // the future finishes once inputDevices holds it, or the list of a
    // refresh started later, which supersedes this one. Whoever reads the
    // list afterwards continues on the future; a caller that only wants it
    // refreshed says so with (void).
    [[nodiscard("inputDevices holds the new list only once the future finishes")]] QFuture<void>
    refreshInputDevices();

private:
    QFuture<std::optional<QString>> startSystemAudio();
    QFuture<std::optional<QString>> startMicrophone(const AudioSource& wanted);
    void releaseStreams();
    quint64 currentGeneration() const { return workerGeneration_->load(); }
    template <typename Capture> void installStopHook(Capture& capture);

    const std::shared_ptr<CaptureBackend> backend_;
    const std::shared_ptr<PCMRingBuffer> systemRing_;
    const std::shared_ptr<PCMRingBuffer> microphoneRing_;
    const std::shared_ptr<std::atomic<quint64>> workerGeneration_;
    const Hooks hooks_;
    // Shared with the worker that starts or stops it.
    std::shared_ptr<SystemAudioSource> system_;
    std::unique_ptr<MicrophoneSource> microphone_;
    // Between the microphone and its ring while system audio runs too.
    std::unique_ptr<MicrophoneEchoFilter> echoFilter_;
    bool recoveryPending_ = false;
    // The newest device-list refresh, which alone may publish its list.
    quint64 devicesGeneration_ = 0;
    QFuture<void> devicesLoad_;
};
