#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/MainThreadPost.h"
#include "app/RecognizerFactory.h"
#include "app/SystemCaptureLane.h"
#include "app/SystemPermissions.h"
#include "audio/PCMRingBuffer.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SessionLog.h"
#include "llm/TermExplainer.h"

#include <QPromise>

namespace {

const QString peerSpeaker = QStringLiteral("对方");
const QString selfSpeaker = QStringLiteral("我");

} // namespace

// One call of start(). Its generation is the session generation it began
// in: a stop() since then bumps that, and the start, finding itself
// superseded when it resumes, releases what it made and ends.
struct AppState::StartRun {
    quint64 generation = 0;
    QPromise<void> done;
};

bool AppState::isCurrent(const StartRun& run) const {
    return run.generation == sessionGeneration_;
}

void AppState::finishStart(StartRun& run) {
    if (isCurrent(run)) {
        startInProgress_ = false;
    }
    run.done.finish();
}

void AppState::failStart(StartRun& run, const QString& description) {
    assignPhase(Phase::Failed, description);
    sessionLog(QStringLiteral("start failed: ") + description);
    finishStart(run);
}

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
        refreshLocalASRModelStatus();
        if (!localASRModelInstalled()) {
            assignNeedsLocalASRModelPrompt(true);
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

    auto run = std::make_shared<StartRun>();
    run->generation = sessionGeneration_;
    run->done.start();
    QFuture<void> done = run->done.future();
    startInProgress_ = true;

    if (requested.includesMicrophone()) {
        switch (env_->permissions->microphoneStatus()) {
        case SystemPermissions::MicrophoneStatus::Authorized:
            break;
        case SystemPermissions::MicrophoneStatus::NotDetermined:
            env_->permissions->requestMicrophoneAccess([weak = QPointer<AppState>(this), run](bool granted) {
                if (weak) {
                    weak->answerMicrophonePrompt(run, granted);
                } else {
                    run->done.finish();
                }
            });
            return done;
        case SystemPermissions::MicrophoneStatus::Denied:
        case SystemPermissions::MicrophoneStatus::Restricted:
            assignNeedsMicPermission(true);
            sessionLog(QStringLiteral("start blocked: microphone permission denied"));
            finishStart(*run);
            return done;
        }
    }
    prepareEngine(run);
    return done;
}

void AppState::answerMicrophonePrompt(const std::shared_ptr<StartRun>& run, bool granted) {
    sessionLog(QStringLiteral("microphone permission request result: ") +
               (granted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isCurrent(*run)) {
        run->done.finish();
        return;
    }
    if (!granted) {
        assignNeedsMicPermission(true);
        finishStart(*run);
        return;
    }
    // The prompt may have stayed up while the user opened a history session.
    if (viewingHistory()) {
        finishStart(*run);
        return;
    }
    prepareEngine(run);
}

void AppState::prepareEngine(const std::shared_ptr<StartRun>& run) {
    assignPhase(Phase::Starting);
    assignNotice(std::nullopt);
    assignNeedsMicPermission(false);
    if (transcript().isEmpty() && terms().isEmpty()) {
        assignCurrentSessionStartDate(env_->now());
    }

    const QString vadModel = modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"));
    auto factory = env_->recognizers;
    if (asrBackend() == ASRBackend::Remote) {
        // A new remote engine at every start, so changed settings apply.
        QtConcurrent::run([factory, url = remoteASRURL(), key = remoteASRKey(),
                           model = remoteASRModel(), vadModel] {
            return factory->makeRemote(url, key, model, vadModel);
        }).then(this, [this, run](RecognizerFactory::Result made) {
            engineReady(run, false, std::move(made));
        });
        return;
    }
    if (localEngine_) {
        engineReady(run, true, localEngine_);
        return;
    }
    QtConcurrent::run([factory, modelFile = modelPath(QStringLiteral("sensevoice/model.int8.onnx")),
                       tokens = modelPath(QStringLiteral("sensevoice/tokens.txt")), vadModel] {
        return factory->loadLocal(modelFile, tokens, vadModel);
    }).then(this, [this, run](RecognizerFactory::Result made) {
        engineReady(run, true, std::move(made));
    });
}

void AppState::engineReady(const std::shared_ptr<StartRun>& run, bool local,
                           std::expected<std::shared_ptr<ASREngine>, QString> made) {
    if (!isCurrent(*run)) {
        if (made && *made != localEngine_) {
            releaseOffMainThread(std::move(*made));
        }
        run->done.finish();
        return;
    }
    if (!made) {
        failStart(*run, made.error());
        return;
    }
    if (local) {
        localEngine_ = *made;
    }
    // The previous session's engine may still be finishing a recognition.
    if (engine_ != *made) {
        releaseOffMainThread(std::exchange(engine_, std::move(*made)));
    }
    startCaptureForRun(run);
}

void AppState::startCaptureForRun(const std::shared_ptr<StartRun>& run) {
    if (engine_) {
        engine_->setHotwords(hotwordList());
    }
    applyLanguageToEngine();
    startCapture().then(this, [this, run](const std::optional<QString>& failure) {
        captureReady(run, failure);
    });
}

void AppState::captureReady(const std::shared_ptr<StartRun>& run,
                            const std::optional<QString>& failure) {
    // Superseded: startCapture released what it had not stored yet, and the
    // stop took what it had.
    if (!isCurrent(*run)) {
        run->done.finish();
        return;
    }
    if (failure) {
        failStart(*run, *failure);
        return;
    }
    makePipelines();
    // A session whose capture could not be rebuilt kept its workers; the new
    // ones replace them.
    if (explainer_) {
        explainer_->stop();
        releaseOffMainThread(std::move(explainer_));
    }
    explainer_ = makeTermExplainer();
    updateExplainerDeferFlag();
    assignPhase(Phase::Running);
    sessionLog(QStringLiteral("capture started (") + sourceDisplayName() + QStringLiteral(")"));
    armIdleRetroTimer();
    finishStart(*run);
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

    for (auto* slot : {&pipeline_, &micPipeline_}) {
        if (*slot) {
            (*slot)->stop();
            slot->reset();
        }
    }
    for (TaskRef* task : {&correctionTask, &retroTask}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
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
    if (explainer_) {
        explainer_->stop();
        releaseOffMainThread(std::move(explainer_));
    }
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
    // so that no ring is ever read by two pipelines.
    pipeline_.reset();
    micPipeline_.reset();

    const QPointer<AppState> weak(this);
    const auto make = [&](const std::shared_ptr<PCMRingBuffer>& ring,
                          std::optional<QString> speaker, bool peerSide) {
        return std::make_unique<TranscriptionPipeline>(
            ring, engine_,
            [weak, speaker](const QString& text, const QStringList& uncertainWords) {
                postToMainThread(weak, [text, uncertainWords, speaker](AppState& state) {
                    state.handleFinalText(text, uncertainWords, speaker);
                });
            },
            [weak, peerSide](const QString& text) {
                postToMainThread(weak, [text, peerSide](AppState& state) {
                    if (peerSide) {
                        state.updateInterimDisplay(text, std::nullopt);
                    } else {
                        state.updateInterimDisplay(std::nullopt, text);
                    }
                });
            });
    };

    switch (source().kind) {
    case AudioSource::Kind::SystemAndMic: {
        auto peer = make(ring_, peerSpeaker, true);
        auto self = make(micRing_, selfSpeaker, false);
        peer->start();
        self->start();
        pipeline_ = std::move(peer);
        micPipeline_ = std::move(self);
        break;
    }
    case AudioSource::Kind::System:
        pipeline_ = make(ring_, std::nullopt, true);
        pipeline_->start();
        break;
    case AudioSource::Kind::Microphone:
        micPipeline_ = make(micRing_, std::nullopt, false);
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
