#include "app/SessionStart.h"

#include "app/MainThreadPost.h"
#include "app/SessionWorkers.h"
#include "app/SystemPermissions.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "data/SessionLog.h"

#include <expected>

SessionStart::SessionStart(QObject& owner, SessionWorkers& workers, const AudioSource& source,
                           Hooks hooks)
    : owner_(&owner), workers_(workers), generation_(workers.sessionGeneration), source_(source),
      hooks_(std::move(hooks)) {
    done_.start();
}

bool SessionStart::isCurrent() const {
    return owner_ && generation_ == workers_.sessionGeneration;
}

void SessionStart::finish() {
    if (isCurrent()) {
        workers_.startInProgress = false;
    }
    done_.finish();
}

void SessionStart::fail(const QString& description, bool engine) {
    hooks_.failed(description, engine);
    sessionLog(QStringLiteral("start failed: ") + description);
    finish();
}

void SessionStart::begin() {
    if (source_.includesMicrophone()) {
        switch (hooks_.permissions->microphoneStatus()) {
        case SystemPermissions::MicrophoneStatus::Authorized:
            break;
        case SystemPermissions::MicrophoneStatus::NotDetermined:
            hooks_.permissions->requestMicrophoneAccess([self = shared_from_this()](bool granted) {
                self->answerMicrophonePrompt(granted);
            });
            return;
        case SystemPermissions::MicrophoneStatus::Denied:
        case SystemPermissions::MicrophoneStatus::Restricted:
            hooks_.microphoneRefused();
            sessionLog(QStringLiteral("start blocked: microphone permission denied"));
            finish();
            return;
        }
    }
    prepareEngine();
}

void SessionStart::answerMicrophonePrompt(bool granted) {
    if (!owner_) {
        done_.finish();
        return;
    }
    sessionLog(QStringLiteral("microphone permission request result: ") +
               (granted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isCurrent()) {
        done_.finish();
        return;
    }
    if (!granted) {
        hooks_.microphoneRefused();
        finish();
        return;
    }
    // The prompt may have stayed up while the user opened a history session,
    // or chose another source: a source change only restarts a session that
    // is starting or running, and this one was neither yet. The new source
    // waits for the next start.
    if (hooks_.reviewing() || hooks_.source() != source_) {
        finish();
        return;
    }
    prepareEngine();
}

void SessionStart::prepareEngine() {
    hooks_.starting();
    auto self = shared_from_this();
    const auto ready = [self](RecognizerFactory::Result engine) {
        self->engineReady(std::move(engine));
    };
    if (hooks_.remoteRecognizer()) {
        continueOnMainThread(owner_.data(), hooks_.makeRemoteEngine(), ready);
        return;
    }
    if (workers_.localEngine) {
        engineReady(workers_.localEngine);
        return;
    }
    // Loading the model takes seconds; a load that an earlier start began
    // is waited for, not repeated.
    continueOnMainThread(owner_.data(), hooks_.loadOfflineEngine(), ready);
}

void SessionStart::engineReady(std::expected<std::shared_ptr<ASREngine>, QString> made) {
    if (!isCurrent()) {
        if (owner_ && made && *made != workers_.localEngine) {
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
    if (workers_.engine != *made) {
        releaseOffMainThread(std::exchange(workers_.engine, std::move(*made)));
    }
    startCapture();
}

void SessionStart::startCapture() {
    continueOnMainThread(owner_.data(), hooks_.startCapture(),
                         [self = shared_from_this()](const std::optional<QString>& failure) {
                             self->captureReady(failure);
                         });
}

void SessionStart::captureReady(const std::optional<QString>& failure) {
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
    hooks_.running();
    finish();
}
