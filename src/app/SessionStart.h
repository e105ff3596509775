#pragma once

#include "app/AudioSource.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

class AppState;
class ASREngine;

// One call of AppState::start() past its guards: the microphone prompt, the
// recogniser, the capture, then the session's workers. Private to the
// state's implementation.
//
// Its generation is the session generation it began in: a stop() since then
// bumps that, and the start, finding itself superseded when it resumes,
// releases what it made and ends. Every step runs on the main thread, and
// only while the state exists; the future finishes once the start has done
// all it does.
class SessionStart : public std::enable_shared_from_this<SessionStart> {
public:
    // `source` is what the start records: the state's source when it began.
    SessionStart(AppState& state, const AudioSource& source);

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

    QPointer<AppState> state_;
    const quint64 generation_;
    const AudioSource source_;
    QPromise<void> done_;
};
