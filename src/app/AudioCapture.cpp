#include "app/AudioCapture.h"

#include "app/CapturePorts.h"
#include "app/MainThreadPost.h"
#include "app/SystemCaptureLane.h"
#include "audio/MicrophoneEchoFilter.h"
#include "data/SessionLog.h"

#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// What a capture step reports when a stop overtook it. Its callers check the
// session generation before they look at a failure, so the text is never
// shown.
const QString supersededText = QStringLiteral("capture start superseded by a stop");

const QString missingMicrophoneText = QStringLiteral("所选麦克风设备已断开，请重新选择。");

QFuture<std::optional<QString>> readyOutcome(std::optional<QString> failure = std::nullopt) {
    return QtFuture::makeReadyFuture(std::move(failure));
}

} // namespace

AudioCapture::AudioCapture(std::shared_ptr<CaptureBackend> backend,
                           std::shared_ptr<PCMRingBuffer> systemRing,
                           std::shared_ptr<PCMRingBuffer> microphoneRing,
                           std::shared_ptr<std::atomic<quint64>> workerGeneration, Hooks hooks,
                           QObject* parent)
    : QObject(parent), backend_(std::move(backend)), systemRing_(std::move(systemRing)),
      microphoneRing_(std::move(microphoneRing)), workerGeneration_(std::move(workerGeneration)),
      hooks_(std::move(hooks)) {}

AudioCapture::~AudioCapture() {
    // Whoever owns this has superseded the worker's start by now; the
    // running stream is stopped on that worker too, since a stop waits for
    // the sound server. It keeps its ring until then.
    if (system_) {
        (void)SystemCaptureLane::release(std::move(system_));
    }
}

// The capture reports from its own thread; recovery runs on the main
// thread, and only while this exists.
template <typename Capture> void AudioCapture::installStopHook(Capture& capture) {
    capture.onStopped = [weak = QPointer<AudioCapture>(this)] {
        postToMainThread(weak, [](AudioCapture& target) { (void)target.handleStopped(); });
    };
}

QFuture<std::optional<QString>> AudioCapture::start() {
    const AudioSource wanted = hooks_.source();
    const quint64 generation = currentGeneration();

    // Only what is missing is built: a capture already writing into a ring
    // is never joined by a second one.
    const auto microphoneIfWanted = [this, wanted]() {
        if (!wanted.includesMicrophone() || microphone_) {
            return readyOutcome();
        }
        return this->startMicrophone(wanted);
    };
    if (!wanted.includesSystemAudio() || system_) {
        return microphoneIfWanted();
    }
    return continueOnMainThread(
        this, startSystemAudio(),
        [this, generation, microphoneIfWanted](const std::optional<QString>& failure) {
            if (failure || generation != currentGeneration()) {
                return readyOutcome(failure ? failure : supersededText);
            }
            return continueOnMainThread(
                this, microphoneIfWanted(),
                [this, generation](const std::optional<QString>& micFailure) {
                    // A combined session never runs with one side only.
                    if (!micFailure || generation != currentGeneration() || !system_) {
                        return readyOutcome(micFailure);
                    }
                    return continueOnMainThread(this,
                                                SystemCaptureLane::release(std::move(system_)),
                                                [micFailure] { return micFailure; });
                });
        });
}

QFuture<std::optional<QString>> AudioCapture::startSystemAudio() {
    std::shared_ptr<SystemAudioSource> made = backend_->makeSystemAudioCapture(systemRing_);
    installStopHook(*made);
    const quint64 generation = currentGeneration();
    return continueOnMainThread(
        this, SystemCaptureLane::start(std::move(made), generation, workerGeneration_),
        [this, generation](QFuture<SystemCaptureLane::Started> future) {
            // Copied, not taken: taking the result resets the future's state
            // while the capture worker may still hold the promise, whose
            // destructor (Qt 6.4) then finishes it again and runs this
            // continuation's remains a second time. The future's copy goes
            // with its last holder, moments later; a capture released from
            // here is stopped by the worker before that.
            SystemCaptureLane::Started started = future.result();
            if (generation != currentGeneration()) {
                if (started.capture) {
                    (void)SystemCaptureLane::release(std::move(started.capture));
                }
                return std::optional<QString>(supersededText);
            }
            if (!started.capture) {
                return std::optional<QString>(started.failure.value_or(supersededText));
            }
            if (system_) {
                (void)SystemCaptureLane::release(std::exchange(system_, nullptr));
            }
            system_ = std::move(started.capture);
            return std::optional<QString>();
        });
}

QFuture<std::optional<QString>> AudioCapture::startMicrophone(const AudioSource& wanted) {
    const quint64 generation = currentGeneration();
    // Asked afresh, not from inputDevices: the device may have gone since.
    const auto listed =
        QtConcurrent::run([captures = backend_] { return captures->listInputDevices(); });
    return continueOnMainThread(
        this, listed,
        [this, generation,
         wanted](const std::vector<AudioInputDevice>& devices) -> std::optional<QString> {
            if (generation != currentGeneration()) {
                return supersededText;
            }
            const auto device =
                std::find_if(devices.begin(), devices.end(),
                             [&](const AudioInputDevice& d) { return d.uid == wanted.deviceUID; });
            if (device == devices.end()) {
                return missingMicrophoneText;
            }
            // The speakers' sound on the microphone is removed before its
            // pipeline hears it; without a canceller the microphone goes
            // straight to its ring, and the echo rule on the text is left.
            std::unique_ptr<MicrophoneEchoFilter> filter;
            if (wanted.includesSystemAudio()) {
                if (auto made = MicrophoneEchoFilter::create(systemRing_, microphoneRing_)) {
                    filter = std::move(*made);
                } else {
                    sessionLog(QStringLiteral("echo cancellation off: ") +
                               made.error().description());
                }
            }
            std::unique_ptr<MicrophoneSource> made =
                backend_->makeMicrophoneCapture(filter ? filter->input() : microphoneRing_);
            installStopHook(*made);
            if (auto started = made->start(device->id); !started) {
                return started.error();
            }
            if (microphone_) {
                microphone_->stop();
            }
            microphone_ = std::move(made);
            // A filter from before has stopped writing into the ring by the
            // time this one starts: one writer at a time.
            echoFilter_ = std::move(filter);
            if (echoFilter_) {
                echoFilter_->start();
            }
            return std::nullopt;
        });
}

QFuture<void> AudioCapture::handleStopped() {
    // Not an interruption: a stop during start-up, after the user's stop or
    // after a failure. And while one recovery waits, it stands for every
    // report that follows (both sides of a combined session may report).
    if (!hooks_.recording() || recoveryPending_) {
        return QtFuture::makeReadyFuture();
    }
    recoveryPending_ = true;
    const quint64 generation = currentGeneration();

    // The system stream may still be running when the microphone side was
    // the one that failed; it is stopped here, so the rebuilt capture is the
    // only one writing into the ring.
    releaseStreams();

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    QTimer::singleShot(2000, this, [this, generation, done] {
        // A stop since then ended this recovery (and cleared the mark, which
        // may belong to a later session's recovery by now).
        if (generation != currentGeneration()) {
            done->finish();
            return;
        }
        recoveryPending_ = false;
        if (!hooks_.recording()) {
            done->finish();
            return;
        }
        continueOnMainThread(
            this, start(), [this, generation, done](const std::optional<QString>& failure) {
                if (failure && generation == currentGeneration() && hooks_.recording()) {
                    hooks_.failSession(QStringLiteral("音频捕获中断：") + *failure);
                }
                done->finish();
            });
    });
    return future;
}

void AudioCapture::settleMicrophone() {
    if (echoFilter_) {
        echoFilter_->finish();
    }
}

void AudioCapture::stop() {
    recoveryPending_ = false;
    releaseStreams();
}

void AudioCapture::releaseStreams() {
    if (system_) {
        (void)SystemCaptureLane::release(std::move(system_));
    }
    if (microphone_) {
        microphone_->stop();
        microphone_.reset();
    }
    echoFilter_.reset();
}

QFuture<void> AudioCapture::refreshInputDevices() {
    // Listings may answer out of order; only the newest may publish, since
    // it began after the latest change that anyone asked about.
    const quint64 generation = ++devicesGeneration_;
    const auto listed = QtConcurrent::run([captures = backend_] {
        return captures ? captures->listInputDevices() : std::vector<AudioInputDevice>{};
    });
    devicesLoad_ = continueOnMainThread(
        this, listed,
        [this, generation](const std::vector<AudioInputDevice>& devices) -> QFuture<void> {
            // Whoever waits for this refresh reads inputDevices next, so it
            // waits on for the newest list.
            if (generation != devicesGeneration_) {
                return devicesLoad_;
            }
            assignInputDevices(devices);
            QStringList names;
            for (const AudioInputDevice& device : devices) {
                names.append(device.name);
            }
            sessionLog(QStringLiteral("input devices: ") + names.join(QStringLiteral(", ")));
            return QtFuture::makeReadyFuture();
        });
    return devicesLoad_;
}
