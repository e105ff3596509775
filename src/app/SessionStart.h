#pragma once

#include "app/AudioSource.h"
#include "app/RecognizerFactory.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class ASREngine;
class SystemPermissions;
struct SessionWorkers;

// One call of AppState::start() past its guards: the microphone prompt, the
// recogniser, the capture, then the session's workers. Private to the
// state's implementation.
//
// Its generation is the session generation it began in: a stop() since then
// bumps that, and the start, finding itself superseded when it resumes,
// releases what it made and ends. Every step runs on the main thread, and
// only while its owner exists; the future finishes once the start has done
// all it does.
class SessionStart : public std::enable_shared_from_this<SessionStart> {
public:
    // What the start needs of the rest of the program.
    struct Hooks {
        // Asks the user for the microphone.
        std::shared_ptr<SystemPermissions> permissions;
        // A saved session is on screen, and the source chosen now: a
        // prompt answered late starts nothing when either changed.
        std::function<bool()> reviewing;
        std::function<AudioSource()> source;
        // The start shows as under way; or it stopped for want of the
        // microphone, or failed (`engine`: the recogniser could not be
        // made or loaded).
        std::function<void()> starting;
        std::function<void()> microphoneRefused;
        std::function<void(const QString& description, bool engine)> failed;
        // The remote recogniser, made anew with the settings as they stand,
        // or the offline one loaded (a load already under way is shared).
        std::function<bool()> remoteRecognizer;
        std::function<QFuture<RecognizerFactory::Result>()> makeRemoteEngine;
        std::function<QFuture<RecognizerFactory::Result>()> loadOfflineEngine;
        // The session's engine is in place: the capture starts, with a
        // failure's description.
        std::function<QFuture<std::optional<QString>>()> startCapture;
        // The capture runs: the session's workers follow it.
        std::function<void()> running;
    };

    // `source` is what the start records: the state's source when it began.
    // `owner` is the context every step runs in; `workers` lives as long.
    SessionStart(QObject& owner, SessionWorkers& workers, const AudioSource& source, Hooks hooks);

    QFuture<void> future() const { return done_.future(); }

    // Asks for the microphone first when the session records it.
    void begin();

private:
    bool isCurrent() const;
    void finish();
    // `engine`: the recognition engine could not be made or loaded.
    void fail(const QString& description, bool engine);
    void answerMicrophonePrompt(bool granted);
    void prepareEngine();
    void engineReady(std::expected<std::shared_ptr<ASREngine>, QString> made);
    void startCapture();
    void captureReady(const std::optional<QString>& failure);

    QPointer<QObject> owner_;
    SessionWorkers& workers_;
    const quint64 generation_;
    const AudioSource source_;
    const Hooks hooks_;
    QPromise<void> done_;
};
