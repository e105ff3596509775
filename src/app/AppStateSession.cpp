#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/LiveRuns.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/SessionStart.h"
#include "app/SystemCaptureLane.h"
#include "app/SystemPermissions.h"
#include "app/WorkerRelease.h"
#include "audio/PCMRingBuffer.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SessionLog.h"
#include "llm/TermExplainer.h"

QFuture<void> AppState::start() {
    // A start waiting for the microphone prompt has not reached `starting`
    // yet, but it is a start all the same: a second one would record twice.
    if (phase() == Phase::Running || phase() == Phase::Starting || startInProgress_) {
        return QtFuture::makeReadyFuture();
    }
    if (viewingHistory()) {
        return QtFuture::makeReadyFuture();
    }
    if (asrBackend() == ASRBackend::Local) {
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

    auto run = std::make_shared<SessionStart>(*this, requested);
    startInProgress_ = true;
    run->begin();
    return run->future();
}

void AppState::armIdleRetroTimer() {
    idleRetroTimer_ = std::make_unique<QTimer>();
    idleRetroTimer_->setInterval(30000);
    connect(idleRetroTimer_.get(), &QTimer::timeout, this, [this] { runIdleRetroPass(); },
            Qt::QueuedConnection);
    idleRetroTimer_->start();
}

void AppState::stop() {
    // Whatever start or recovery is suspended now finds itself superseded.
    ++sessionGeneration_;
    workerGeneration_->store(sessionGeneration_);
    startInProgress_ = false;
    captureRecoveryPending_ = false;

    // What was said before the stop is still recognised and taken in.
    finishPipelines();
    if (!finishingSpeech()) {
        live_->healthTimer.stop();
    }
    cancelAndDrop(correctionTask);
    cancelAndDrop(retroTask);
    if (idleRetroTimer_) {
        idleRetroTimer_->stop();
        idleRetroTimer_.reset();
    }
    for (int i = 0; i < transcript().count(); ++i) {
        if (transcript().at(i).pendingCorrection) {
            TranscriptLine line = transcript().at(i);
            line.pendingCorrection = false;
            transcript().replace(i, line);
        }
    }
    assignPeerInterim(QString());
    assignSelfInterim(QString());
    assignInterimText(QString());
    replaceExplainer(nullptr);
    if (capture_) {
        (void)SystemCaptureLane::release(std::move(capture_));
    }
    if (micCapture_) {
        micCapture_->stop();
        micCapture_.reset();
    }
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

void AppState::makePipelines() {
    if (!engine_) {
        return;
    }
    // Leftovers of a session whose capture could not be rebuilt go first,
    // so that no ring is ever read by two running pipelines.
    pipeline_.reset();
    micPipeline_.reset();
    live_->current = ++live_->lastRun;
    live_->peerSettled.reset();
    resetRecognizerHealth();

    switch (source().kind) {
    case AudioSource::Kind::SystemAndMic: {
        auto peer = makePipeline(ring_, Speaker::peer, true);
        auto self = makePipeline(micRing_, Speaker::self, false);
        peer->start();
        self->start();
        pipeline_ = std::move(peer);
        micPipeline_ = std::move(self);
        break;
    }
    case AudioSource::Kind::System:
        pipeline_ = makePipeline(ring_, std::nullopt, true);
        pipeline_->start();
        break;
    case AudioSource::Kind::Microphone:
        micPipeline_ = makePipeline(micRing_, std::nullopt, false);
        micPipeline_->start();
        break;
    }
}

std::shared_ptr<TermExplainer> AppState::makeTermExplainer() {
    const QPointer<AppState> weak(this);
    // Reports about this client are told from those of a later rebuild.
    const quint64 generation = llmGeneration_;
    auto explainer = std::make_shared<TermExplainer>(
        makeLLMClient(),
        [weak](const QList<TermResult>& terms) {
            postToMainThread(weak, [terms](AppState& state) { state.handleExtractedTerms(terms); });
        },
        [weak, generation](bool available) {
            postToMainThread(weak, [available, generation](AppState& state) {
                state.applyLLMAvailability(available, generation);
            });
        });
    explainer->setUserTerms(userTerms());
    explainer->setScenePrompt(scenePrompt());
    explainer->setShouldDeferFlush(isLLMBusy());
    explainer->start();
    return explainer;
}

void AppState::applyLanguageToEngine() {
    if (!engine_) {
        return;
    }
    engine_->setForcedLanguage(language() == AudioLanguage::Auto
                                   ? std::nullopt
                                   : std::optional<QString>(rawValue(language())));
}
