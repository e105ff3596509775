#include "app/AppState.h"
#include "app/AudioCapture.h"
#include "app/LiveCorrection.h"
#include "app/RetroCorrection.h"
#include "app/TermExplanation.h"

#include "app/BackendSettings.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/SessionStart.h"
#include "app/SystemPermissions.h"
#include "data/SessionLog.h"

#include <QtConcurrent/QtConcurrentRun>

QFuture<void> AppState::start() {
    // A start waiting for the microphone prompt has not reached `starting`
    // yet, but it is a start all the same: a second one would record twice.
    if (phase() == Phase::Running || phase() == Phase::Starting || workers_->startInProgress) {
        return QtFuture::makeReadyFuture();
    }
    if (viewingHistory()) {
        return QtFuture::makeReadyFuture();
    }
    if (backends_->asrBackend() == ASRBackend::Local) {
        offlineModel_->refreshStatus();
        if (!offlineModel_->localASRModelInstalled()) {
            offlineModel_->setNeedsPrompt(true);
            sessionLog(QStringLiteral("start paused: local SenseVoice model not downloaded yet"));
            return QtFuture::makeReadyFuture();
        }
    }
    const AudioSource requested = source();
    if (requested.includesSystemAudio() && !env_->permissions->screenCapturePreflight()) {
        assignPhase(Phase::NeedsPermission);
        sessionLog(QStringLiteral("start blocked: screen capture permission not granted"));
        return QtFuture::makeReadyFuture();
    }

    auto run = makeSessionStart(requested);
    workers_->startInProgress = true;
    run->begin();
    return run->future();
}

std::shared_ptr<SessionStart> AppState::makeSessionStart(const AudioSource& requested) {
    return std::make_shared<SessionStart>(
        *this, *workers_, requested,
        SessionStart::Hooks{
            .permissions = env_->permissions,
            .reviewing = [this] { return viewingHistory().has_value(); },
            .source = [this] { return source(); },
            .starting =
                [this] {
                    assignPhase(Phase::Starting);
                    assignNotice(std::nullopt);
                    assignNeedsMicPermission(false);
                    if (transcript().isEmpty() && terms().isEmpty()) {
                        assignCurrentSessionStartDate(env_->now());
                    }
                },
            .microphoneRefused = [this] { assignNeedsMicPermission(true); },
            .failed =
                [this](const QString& description, bool engine) {
                    assignEngineStartFailed(engine);
                    assignPhase(Phase::Failed, description);
                },
            .remoteRecognizer = [this] { return backends_->asrBackend() == ASRBackend::Remote; },
            // A new remote engine at every start, so changed settings apply.
            .makeRemoteEngine =
                [this] {
                    return QtConcurrent::run(
                        [factory = env_->recognizers, url = backends_->remoteASRURL(),
                         key = backends_->remoteASRKey(), model = backends_->remoteASRModel(),
                         vadModel =
                             offlineModel_->modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"))] {
                            return factory->makeRemote(url, key, model, vadModel);
                        });
                },
            .loadOfflineEngine = [this] { return loadOfflineEngine(); },
            .startCapture =
                [this] {
                    explanation_->pushHotwords();
                    applyLanguageToEngine();
                    return audioCapture_->start();
                },
            .running =
                [this] {
                    live_->makePipelines();
                    // A session whose capture could not be rebuilt kept its
                    // workers; the new ones replace them.
                    explanation_->start();
                    assignPhase(Phase::Running);
                    sessionLog(QStringLiteral("capture started (") + sourceDisplayName() +
                               QStringLiteral(")"));
                    retro_->armIdleTimer();
                }});
}

void AppState::stop() {
    // Whatever start or recovery is suspended now finds itself superseded.
    ++workers_->sessionGeneration;
    workers_->workerGeneration->store(workers_->sessionGeneration);
    workers_->startInProgress = false;

    // What was said before the stop is still recognised and taken in; the
    // microphone's last words first leave the echo filter for its ring.
    audioCapture_->settleMicrophone();
    live_->finishPipelines();
    correction_->cancel();
    retro_->stop();
    for (int i = 0; i < transcript().count(); ++i) {
        if (transcript().at(i).pendingCorrection) {
            TranscriptLine line = transcript().at(i);
            line.pendingCorrection = false;
            transcript().replace(i, line);
        }
    }
    live_->clearInterim();
    explanation_->stop();
    audioCapture_->stop();
    assignPhase(Phase::Idle);
    saveDraftIfDirty();
}

void AppState::toggleCapture() {
    if (phase() == Phase::Running || phase() == Phase::Starting) {
        stop();
        return;
    }
    postToMainThread(QPointer<AppState>(this), [](AppState& state) { state.start(); });
}

void AppState::setSource(const AudioSource& newSource) {
    if (newSource == source()) {
        return;
    }
    assignSource(newSource);
    if (phase() == Phase::Starting || phase() == Phase::Running) {
        stop();
        postToMainThread(QPointer<AppState>(this), [](AppState& state) { state.start(); });
    }
}

void AppState::applyLanguageToEngine() {
    if (!workers_->engine) {
        return;
    }
    workers_->engine->setForcedLanguage(language() == AudioLanguage::Auto
                                            ? std::nullopt
                                            : std::optional<QString>(rawValue(language())));
}
