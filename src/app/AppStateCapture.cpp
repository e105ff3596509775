#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/MainThreadPost.h"
#include "app/SystemCaptureLane.h"
#include "app/SystemPermissions.h"

#include <QPromise>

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

// The capture reports from its own thread; the state restarts on the main
// thread, and only while it still exists.
template <typename Capture> void installStopHook(Capture& capture, AppState* state) {
    capture.onStopped = [weak = QPointer<AppState>(state)] {
        postToMainThread(weak, [](AppState& target) { (void)target.handleCaptureStopped(); });
    };
}

} // namespace

QFuture<std::optional<QString>> AppState::startCapture() {
    const AudioSource wanted = source();
    const quint64 generation = workers_->sessionGeneration;

    // Only what is missing is built: a capture already writing into a ring
    // is never joined by a second one.
    const auto startMicrophone = [this, wanted]() {
        if (!wanted.includesMicrophone() || workers_->micCapture) {
            return readyOutcome();
        }
        return startMicrophoneCapture(wanted.deviceUID);
    };
    if (!wanted.includesSystemAudio() || workers_->capture) {
        return startMicrophone();
    }
    return continueOnMainThread(
        this, makeSystemAudioCapture(),
        [this, generation, startMicrophone](const std::optional<QString>& failure) {
            if (failure || generation != workers_->sessionGeneration) {
                return readyOutcome(failure ? failure : supersededText);
            }
            return continueOnMainThread(
                this, startMicrophone(),
                [this, generation](const std::optional<QString>& micFailure) {
                    // A combined session never runs with one side only.
                    if (!micFailure || generation != workers_->sessionGeneration ||
                        !workers_->capture) {
                        return readyOutcome(micFailure);
                    }
                    return SystemCaptureLane::release(std::move(workers_->capture))
                        .then([micFailure] { return micFailure; });
                });
        });
}

QFuture<std::optional<QString>> AppState::makeSystemAudioCapture() {
    std::shared_ptr<SystemAudioSource> made =
        env_->captures->makeSystemAudioCapture(workers_->ring);
    installStopHook(*made, this);
    const quint64 generation = workers_->sessionGeneration;
    return continueOnMainThread(
        this, SystemCaptureLane::start(std::move(made), generation, workers_->workerGeneration),
        [this, generation](QFuture<SystemCaptureLane::Started> future) {
            // Copied, not taken: taking the result resets the future's state
            // while the capture worker may still hold the promise, whose
            // destructor (Qt 6.4) then finishes it again and runs this
            // continuation's remains a second time. The future's copy goes
            // with its last holder, moments later; a capture released from
            // here is stopped by the worker before that.
            SystemCaptureLane::Started started = future.result();
            if (generation != workers_->sessionGeneration) {
                if (started.capture) {
                    (void)SystemCaptureLane::release(std::move(started.capture));
                }
                return std::optional<QString>(supersededText);
            }
            if (!started.capture) {
                return std::optional<QString>(started.failure.value_or(supersededText));
            }
            if (workers_->capture) {
                (void)SystemCaptureLane::release(std::exchange(workers_->capture, nullptr));
            }
            workers_->capture = std::move(started.capture);
            return std::optional<QString>();
        });
}

QFuture<std::optional<QString>> AppState::startMicrophoneCapture(const QString& deviceUID) {
    const quint64 generation = workers_->sessionGeneration;
    // Asked afresh, not from inputDevices: the device may have gone since.
    const auto listed =
        QtConcurrent::run([captures = env_->captures] { return captures->listInputDevices(); });
    return continueOnMainThread(
        this, listed,
        [this, generation,
         deviceUID](const std::vector<AudioInputDevice>& devices) -> std::optional<QString> {
            if (generation != workers_->sessionGeneration) {
                return supersededText;
            }
            const auto device =
                std::find_if(devices.begin(), devices.end(),
                             [&](const AudioInputDevice& d) { return d.uid == deviceUID; });
            if (device == devices.end()) {
                return missingMicrophoneText;
            }
            std::unique_ptr<MicrophoneSource> made =
                env_->captures->makeMicrophoneCapture(workers_->micRing);
            installStopHook(*made, this);
            if (auto started = made->start(device->id); !started) {
                return started.error();
            }
            if (workers_->micCapture) {
                workers_->micCapture->stop();
            }
            workers_->micCapture = std::move(made);
            return std::nullopt;
        });
}

QFuture<void> AppState::handleCaptureStopped() {
    // Not an interruption: a stop during start-up, after the user's stop or
    // after a failure. And while one recovery waits, it stands for every
    // report that follows (both sides of a combined session may report).
    if (phase() != Phase::Running || workers_->captureRecoveryPending) {
        return QtFuture::makeReadyFuture();
    }
    workers_->captureRecoveryPending = true;
    const quint64 generation = workers_->sessionGeneration;

    // The system stream may still be running when the microphone side was
    // the one that failed; it is stopped here, so the rebuilt capture is the
    // only one writing into the ring.
    if (workers_->capture) {
        (void)SystemCaptureLane::release(std::move(workers_->capture));
    }
    if (workers_->micCapture) {
        workers_->micCapture->stop();
        workers_->micCapture.reset();
    }

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    QTimer::singleShot(2000, this, [this, generation, done] {
        // A stop since then ended this recovery (and cleared the mark, which
        // may belong to a later session's recovery by now).
        if (generation != workers_->sessionGeneration) {
            done->finish();
            return;
        }
        workers_->captureRecoveryPending = false;
        if (phase() != Phase::Running) {
            done->finish();
            return;
        }
        continueOnMainThread(
            this, startCapture(), [this, generation, done](const std::optional<QString>& failure) {
                if (failure && generation == workers_->sessionGeneration &&
                    phase() == Phase::Running) {
                    assignPhase(Phase::Failed, QStringLiteral("音频捕获中断：") + *failure);
                }
                done->finish();
            });
    });
    return future;
}

void AppState::requestMicrophoneAccess() {
    if (!env_->permissions) {
        return;
    }
    env_->permissions->requestMicrophoneAccess([self = QPointer<AppState>(this)](bool granted) {
        if (!self) {
            return;
        }
        if (granted) {
            self->assignNeedsMicPermission(false);
            (void)self->start();
        } else {
            self->assignNotice(
                QStringLiteral("麦克风权限被拒绝，请在系统设置 → 声音 → 输入中开启后重启应用。"));
        }
    });
}

QFuture<void> AppState::requestScreenRecordingPermission() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    env_->permissions->requestScreenCapture([weak = QPointer<AppState>(this), done](bool granted) {
        if (weak) {
            if (granted) {
                weak->assignNotice(QStringLiteral("已授权。若仍无法开始，请点「重启应用」。"));
                weak->assignPhase(Phase::Idle);
            } else {
                weak->assignNotice(
                    QStringLiteral("权限被拒绝，请在系统设置 → 隐私与安全性 → 屏幕录制中开启。"));
            }
        }
        done->finish();
    });
    return future;
}
