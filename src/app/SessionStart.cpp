#include "app/SessionStart.h"
#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/RetroCorrection.h"

#include "app/AppState.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/RecognizerFactory.h"
#include "app/SystemPermissions.h"
#include "app/TermExplanation.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "data/SessionLog.h"

#include <QtConcurrent/QtConcurrentRun>

#include <expected>

SessionStart::SessionStart(AppState& state, const AudioSource& source)
    : state_(&state), generation_(state.workers_->sessionGeneration), source_(source) {
    done_.start();
}

bool SessionStart::isCurrent() const {
    return state_ && generation_ == state_->workers_->sessionGeneration;
}

void SessionStart::finish() {
    if (isCurrent()) {
        state_->workers_->startInProgress = false;
    }
    done_.finish();
}

void SessionStart::fail(const QString& description, bool engine) {
    state_->assignEngineStartFailed(engine);
    state_->assignPhase(AppState::Phase::Failed, description);
    sessionLog(QStringLiteral("start failed: ") + description);
    finish();
}

void SessionStart::begin() {
    AppState& state = *state_;
    if (source_.includesMicrophone()) {
        switch (state.env_->permissions->microphoneStatus()) {
        case SystemPermissions::MicrophoneStatus::Authorized:
            break;
        case SystemPermissions::MicrophoneStatus::NotDetermined:
            state.env_->permissions->requestMicrophoneAccess(
                [self = shared_from_this()](bool granted) {
                    self->answerMicrophonePrompt(granted);
                });
            return;
        case SystemPermissions::MicrophoneStatus::Denied:
        case SystemPermissions::MicrophoneStatus::Restricted:
            state.assignNeedsMicPermission(true);
            sessionLog(QStringLiteral("start blocked: microphone permission denied"));
            finish();
            return;
        }
    }
    prepareEngine();
}

void SessionStart::answerMicrophonePrompt(bool granted) {
    if (!state_) {
        done_.finish();
        return;
    }
    AppState& state = *state_;
    sessionLog(QStringLiteral("microphone permission request result: ") +
               (granted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isCurrent()) {
        done_.finish();
        return;
    }
    if (!granted) {
        state.assignNeedsMicPermission(true);
        finish();
        return;
    }
    // The prompt may have stayed up while the user opened a history session,
    // or chose another source: a source change only restarts a session that
    // is starting or running, and this one was neither yet. The new source
    // waits for the next start.
    if (state.viewingHistory() || state.source() != source_) {
        finish();
        return;
    }
    prepareEngine();
}

void SessionStart::prepareEngine() {
    AppState& state = *state_;
    state.assignPhase(AppState::Phase::Starting);
    state.assignNotice(std::nullopt);
    state.assignNeedsMicPermission(false);
    if (state.transcript().isEmpty() && state.terms().isEmpty()) {
        state.assignCurrentSessionStartDate(state.env_->now());
    }

    const QString vadModel =
        state.offlineModel()->modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"));
    auto factory = state.env_->recognizers;
    auto self = shared_from_this();
    if (state.backends()->asrBackend() == AppState::ASRBackend::Remote) {
        // A new remote engine at every start, so changed settings apply.
        const auto made = QtConcurrent::run(
            [factory, url = state.backends()->remoteASRURL(),
             key = state.backends()->remoteASRKey(), model = state.backends()->remoteASRModel(),
             vadModel] { return factory->makeRemote(url, key, model, vadModel); });
        continueOnMainThread(&state, made, [self](RecognizerFactory::Result engine) {
            self->engineReady(std::move(engine));
        });
        return;
    }
    if (state.workers_->localEngine) {
        engineReady(state.workers_->localEngine);
        return;
    }
    // Loading the model takes seconds; a load that an earlier start began
    // is waited for, not repeated.
    continueOnMainThread(
        &state, state.loadOfflineEngine(),
        [self](RecognizerFactory::Result engine) { self->engineReady(std::move(engine)); });
}

void SessionStart::engineReady(std::expected<std::shared_ptr<ASREngine>, QString> made) {
    AppState& state = *state_;
    if (!isCurrent()) {
        if (made && *made != state.workers_->localEngine) {
            releaseOffMainThread(std::move(*made));
        }
        done_.finish();
        return;
    }
    if (!made) {
        fail(made.error(), true);
        return;
    }
    // The previous session's engine may still be finishing a recognition.
    if (state.workers_->engine != *made) {
        releaseOffMainThread(std::exchange(state.workers_->engine, std::move(*made)));
    }
    startCapture();
}

void SessionStart::startCapture() {
    AppState& state = *state_;
    state.explanation()->pushHotwords();
    state.applyLanguageToEngine();
    continueOnMainThread(&state, state.audioCapture_->start(),
                         [self = shared_from_this()](const std::optional<QString>& failure) {
                             self->captureReady(failure);
                         });
}

void SessionStart::captureReady(const std::optional<QString>& failure) {
    AppState& state = *state_;
    // Superseded: startCapture released what it had not stored yet, and the
    // stop took what it had.
    if (!isCurrent()) {
        done_.finish();
        return;
    }
    if (failure) {
        fail(*failure, false);
        return;
    }
    state.live()->makePipelines();
    // A session whose capture could not be rebuilt kept its workers; the new
    // ones replace them.
    state.explanation()->start();
    state.assignPhase(AppState::Phase::Running);
    sessionLog(QStringLiteral("capture started (") + state.sourceDisplayName() +
               QStringLiteral(")"));
    state.retro_->armIdleTimer();
    finish();
}
