/*
 * Takes a capture session from its start to its stop. start() checks what could forbid recording,
 * then hands over to a SessionStart, which calls back through hooks to move the phase, get a
 * recogniser and open the capture; stop() closes the same parts and ends in Idle. The steps in
 * between are asynchronous, so counters in workers_ tell late results from current ones: stop()
 * raises sessionGeneration, and releaseOfflineEngine() raises offlineEngineGeneration. A change of
 * source while recording goes through stop() and then a posted start(), because start() turns away
 * a session already running.
 */
#include "app/AppState.h"

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/RetroCorrection.h"
#include "app/SessionStart.h"
#include "app/SystemPermissions.h"
#include "app/TermExplanation.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "data/SessionLog.h"
#include "platform/LongJobs.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

QFuture<void> AppState::start() {
    // A start waiting for the microphone prompt has not reached `starting`
    // yet, but it is a start all the same: a second one would record twice.
    if (session_->phase() == Phase::Running || session_->phase() == Phase::Starting ||
        workers_->startInProgress) {
        return QtFuture::makeReadyFuture();
    }
    // While a saved session is reviewed the transcript holds its lines, and persistEdits() writes
    // them back to its file; lines recorded now would end up in there.
    if (session_->viewingHistory()) {
        return QtFuture::makeReadyFuture();
    }
    // The model's status is refreshed first, so the answer does not rest on an earlier look at the
    // disk. Without the model the user gets a prompt and the phase stays as it was.
    if (backends_->asrBackend() == ASRBackend::Local) {
        offlineModel_->refreshStatus();
        if (!offlineModel_->localASRModelInstalled()) {
            offlineModel_->setNeedsPrompt(true);
            sessionLog(QStringLiteral("start paused: local SenseVoice model not downloaded yet"));
            return QtFuture::makeReadyFuture();
        }
    }
    const AudioSource requested = session_->source();
    // The preflight asks for the present state of the permission; the request itself is made in
    // requestScreenRecordingPermission(). A source with the microphone alone skips this check.
    if (requested.includesSystemAudio() && !env_->permissions->screenCapturePreflight()) {
        session_->assignPhase(Phase::NeedsPermission);
        sessionLog(QStringLiteral("start blocked: screen capture permission not granted"));
        return QtFuture::makeReadyFuture();
    }

    auto run = makeSessionStart(requested);
    // Set before begin(), so a second start() is turned away even while this one waits with its
    // phase not yet Starting. stop() clears it, which lets a new start in while the old one is
    // still suspended.
    workers_->startInProgress = true;
    run->begin();
    return run->future();
}

// Builds the start with the hooks it acts through. They capture this object directly and read the
// settings when called, not now, so a choice made while the start waits is the one they see.
std::shared_ptr<SessionStart> AppState::makeSessionStart(const AudioSource& requested) {
    return std::make_shared<SessionStart>(
        *this, *workers_, requested,
        SessionStart::Hooks{
            .permissions = env_->permissions,
            .reviewing = [this] { return session_->viewingHistory().has_value(); },
            .source = [this] { return session_->source(); },
            .starting =
                [this] {
                    session_->assignPhase(Phase::Starting);
                    session_->assignNotice(std::nullopt);
                    session_->assignNeedsMicPermission(false);
                    // A stopped session that still has lines or terms is continued, not begun
                    // anew. Stopped at 10:30 with three lines, it keeps its start of 10:00 when
                    // resumed at 11:00; with no lines and no terms it is dated 11:00.
                    if (session_->transcript().isEmpty() && session_->terms().isEmpty()) {
                        session_->assignCurrentSessionStartDate(env_->now());
                    }
                },
            .microphoneRefused = [this] { session_->assignNeedsMicPermission(true); },
            .failed =
                [this](const QString& description, bool engine) {
                    // Stored before the phase changes, so code that reacts to Failed already finds
                    // the right flag.
                    session_->assignEngineStartFailed(engine);
                    session_->assignPhase(Phase::Failed, description);
                },
            .remoteRecognizer = [this] { return backends_->asrBackend() == ASRBackend::Remote; },
            // A new remote engine at every start, so changed settings apply.
            .makeRemoteEngine =
                [this] {
                    // The settings and the generation are copied here, before the worker runs, so
                    // the worker never reads this object. For example, a start made at generation
                    // 4 carries 4; a stop() then stores 5 in the shared counter, and when the task
                    // gets its turn 5 differs from 4 and it returns without making an engine.
                    return QtConcurrent::run(
                        [factory = env_->recognizers, url = backends_->remoteASRURL(),
                         key = backends_->remoteASRKey(), model = backends_->remoteASRModel(),
                         vadModel =
                             offlineModel_->modelPath(QStringLiteral("ggml-silero-v6.2.0.bin")),
                         generation = workers_->sessionGeneration,
                         current = workers_->workerGeneration]() -> RecognizerFactory::Result {
                            // A start stopped before its turn here makes no
                            // engine (and loads no detector) only to drop
                            // it: after a burst, the start that counts would
                            // wait behind them all.
                            if (current->load() != generation) {
                                return std::unexpected(QStringLiteral("superseded"));
                            }
                            return factory->makeRemote(url, key, model, vadModel);
                        });
                },
            .loadOfflineEngine = [this] { return loadOfflineEngine(); },
            .startCapture =
                [this] {
                    // Hotwords and language go in before the capture opens, so the first audio is
                    // recognised with them. applyLanguageToEngine() does nothing without an
                    // engine, so the engine must be in workers_ by now.
                    explanation_->pushHotwords();
                    applyLanguageToEngine();
                    return audioCapture_->start();
                },
            .running =
                [this] {
                    // Opened before the pipelines exist, so the first line they deliver finds
                    // correction open. stop() closes it before finishing them, for the opposite
                    // reason.
                    correction_->open();
                    live_->makePipelines();
                    // A session whose capture could not be rebuilt kept its
                    // workers; the new ones replace them.
                    explanation_->start();
                    session_->assignPhase(Phase::Running);
                    sessionLog(QStringLiteral("capture started (") + sourceDisplayName() +
                               QStringLiteral(")"));
                    retro_->armIdleTimer();
                }});
}

// May be called in any phase, and ends in Idle from each of them. The order of the steps matters:
// work in flight is first made stale, then the last speech is drained, and only then is the
// capture shut.
void AppState::stop() {
    // Whatever start or recovery is suspended now finds itself superseded.
    ++workers_->sessionGeneration;
    // A copy of the counter for worker threads, which compare it with the generation they were
    // given.
    workers_->workerGeneration->store(workers_->sessionGeneration);
    workers_->startInProgress = false;
    // Nothing of the session goes to the model from now on: not the lines
    // under way, nor those the pipelines still deliver.
    correction_->close();

    // What was said before the stop is still recognised and taken in; the
    // microphone's last words first leave the echo filter for its ring.
    audioCapture_->settleMicrophone();
    live_->finishPipelines();
    retro_->stop();
    // With correction closed, no answer is awaited for these lines any more, so the mark would
    // stay on them. Replacing a line keeps the count, so the index stays valid through the loop.
    for (int i = 0; i < session_->transcript().count(); ++i) {
        if (session_->transcript().at(i).pendingCorrection) {
            TranscriptLine line = session_->transcript().at(i);
            line.pendingCorrection = false;
            session_->transcript().replace(i, line);
        }
    }
    live_->clearInterim();
    explanation_->stop();
    audioCapture_->stop();
    session_->assignPhase(Phase::Idle);
    // Comes after the marks are cleared, so the draft does not store lines as still waiting.
    saveDraftIfDirty();
}

// Stopping happens before this returns, while starting is left to a later turn of the event loop.
// From Failed or NeedsPermission a toggle tries to start again.
void AppState::toggleCapture() {
    if (session_->phase() == Phase::Running || session_->phase() == Phase::Starting) {
        stop();
        return;
    }
    postToMainThread(QPointer<AppState>(this), [](AppState& state) { state.start(); });
}

void AppState::setSource(const AudioSource& newSource) {
    if (newSource == session_->source()) {
        return;
    }
    // Assigned before the restart, so the new session reads the new source. When nothing is being
    // recorded this is all that happens, and the next start() picks it up.
    session_->assignSource(newSource);
    if (session_->phase() == Phase::Starting || session_->phase() == Phase::Running) {
        stop();
        // A stop that comes before this start's turn has the last word.
        postToMainThread(QPointer<AppState>(this),
                         [generation = workers_->sessionGeneration](AppState& state) {
                             // The generation was read after the stop() above, so that stop does
                             // not count against this start. If it raised 7 to 8, the task carries
                             // 8; another stop makes it 9 and the start is dropped.
                             if (generation == state.workers_->sessionGeneration) {
                                 (void)state.start();
                             }
                         });
    }
}

// Without an engine there is nothing to tell: the startCapture hook calls this again at the next
// start. Auto is passed as no language at all, so none is forced.
void AppState::applyLanguageToEngine() {
    if (!workers_->engine) {
        return;
    }
    workers_->engine->setForcedLanguage(
        session_->language() == AudioLanguage::Auto
            ? std::nullopt
            : std::optional<QString>(rawValue(session_->language())));
}

QString AppState::sourceDisplayName() const {
    const AudioSource& current = session_->source();
    // The device list as last refreshed; a device not in it is named
    // generically rather than looked up again.
    QString deviceName = QStringLiteral("麦克风");
    for (const AudioInputDevice& device : audioCapture_->inputDevices()) {
        if (device.uid == current.deviceUID) {
            deviceName = device.name;
            break;
        }
    }
    // With a device named "USB Mic", the microphone alone gives that name, and both sources
    // together give the system-audio label, a plus sign and that name. System audio alone leaves
    // the switch for the last return.
    switch (current.kind) {
    case AudioSource::Kind::Microphone:
        return deviceName;
    case AudioSource::Kind::SystemAndMic:
        return QStringLiteral("系统音频 + ") + deviceName;
    case AudioSource::Kind::System:
        break;
    }
    return QStringLiteral("系统音频");
}

void AppState::requestMicrophoneAccess() {
    if (!env_->permissions) {
        return;
    }
    // The answer may come after this object is gone, hence the guarded pointer. A grant goes
    // straight on to start(), which still makes its own checks.
    env_->permissions->requestMicrophoneAccess([self = QPointer<AppState>(this)](bool granted) {
        if (!self) {
            return;
        }
        if (granted) {
            self->session_->assignNeedsMicPermission(false);
            (void)self->start();
        } else {
            self->session_->assignNotice(
                QStringLiteral("麦克风权限被拒绝，请在系统设置 → 声音 → 输入中开启后重启应用。"));
        }
    });
}

// The future finishes on a grant, on a refusal and when this object is gone by then, so a waiter
// is released in each case; it does not carry the answer. A grant returns the phase to Idle but
// starts nothing, while a refusal leaves the phase alone.
QFuture<void> AppState::requestScreenRecordingPermission() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    env_->permissions->requestScreenCapture([weak = QPointer<AppState>(this), done](bool granted) {
        if (weak) {
            if (granted) {
                weak->session_->assignNotice(
                    QStringLiteral("已授权。若仍无法开始，请点「重启应用」。"));
                weak->session_->assignPhase(Phase::Idle);
            } else {
                weak->session_->assignNotice(
                    QStringLiteral("权限被拒绝，请在系统设置 → 隐私与安全性 → 屏幕录制中开启。"));
            }
        }
        done->finish();
    });
    return future;
}

// Raising the generation keeps a load already under way from putting its engine back: begun at 2,
// it finds 3 and is not stored, though its waiters still receive it.
void AppState::releaseOfflineEngine() {
    ++workers_->offlineEngineGeneration;
    releaseOffMainThread(std::move(workers_->localEngine));
}

QFuture<RecognizerFactory::Result> AppState::loadOfflineEngine() {
    auto waiter = std::make_shared<QPromise<RecognizerFactory::Result>>();
    waiter->start();
    const QFuture<RecognizerFactory::Result> loaded = waiter->future();
    workers_->offlineLoadWaiters.push_back(std::move(waiter));
    // Calls made during a load share it. The first finds itself alone in the list and starts the
    // load; a second makes the size 2 and only waits.
    if (workers_->offlineLoadWaiters.size() > 1) {
        return loaded;
    }
    const quint64 generation = workers_->offlineEngineGeneration;
    const auto load = LongJobs::run(
        [factory = env_->recognizers,
         modelFile = offlineModel_->modelPath(QStringLiteral("sensevoice/model.int8.onnx")),
         tokens = offlineModel_->modelPath(QStringLiteral("sensevoice/tokens.txt")),
         vadModel = offlineModel_->modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"))] {
            return factory->loadLocal(modelFile, tokens, vadModel);
        });
    continueOnMainThread(this, load, [this, generation](const RecognizerFactory::Result& engine) {
        // Kept whether or not a start still wants it: the next one uses it.
        if (engine && generation == workers_->offlineEngineGeneration) {
            workers_->localEngine = *engine;
        }
        // The list is emptied before the first waiter is finished, so a call made in response
        // starts a fresh load and does not alter the list being walked. A failure is handed to the
        // waiters too; nothing is stored then, so the next call tries again.
        for (const auto& waiting : std::exchange(workers_->offlineLoadWaiters, {})) {
            waiting->addResult(engine);
            waiting->finish();
        }
    });
    return loaded;
}
