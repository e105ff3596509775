#pragma once

#include "app/AudioSource.h"
#include "app/StandingNotices.h"
#include "app/StateEnums.h"
#include "app/StateField.h"
#include "app/TermCardModel.h"
#include "app/TranscriptModel.h"
#include "data/SavedSession.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The session on screen, as the windows show it: its phase, its lines and
// cards, the source and language it captures, the notice band over it and
// the saved session under review, if any. The views read these and ask for
// the session's operations here; the program runs them through Hooks, since
// a start or a stop reaches the capture, the recogniser and the history.
// Main thread only.
class LiveSession : public QObject {
    Q_OBJECT

public:
    using Phase = StateEnums::Phase;
    using AudioLanguage = StateEnums::AudioLanguage;

    struct Hooks {
        std::function<void()> toggleCapture;
        std::function<void()> stop;
        std::function<void()> newSession;
        std::function<void()> closeHistory;
        std::function<void(const AudioSource&)> setSource;
        std::function<void(AudioLanguage)> setLanguage;
        // The capture restarts with the settings as they are now, if it runs.
        std::function<void()> restartCaptureIfRunning;
        std::function<void()> requestMicrophoneAccess;
        std::function<QFuture<void>()> requestScreenRecordingPermission;
    };

    explicit LiveSession(QObject* parent = nullptr);
    // Before any view asks for an operation; the state sets them once it has
    // made the parts they reach.
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    Q_PROPERTY(StateEnums::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseChanged)
    Phase phase() const { return phase_; }
    // The message of a failed phase, empty otherwise.
    const QString& phaseMessage() const { return phaseMessage_; }
    void assignPhase(Phase phase, StateSeedKey) { assignPhase(phase); }
    void assignPhase(Phase phase, const QString& message, StateSeedKey) {
        assignPhase(phase, message);
    }
    Q_SIGNAL void phaseChanged();

    QM_OPTIONAL_PROPERTY(QString, notice, Notice)
    Q_PROPERTY(TranscriptModel* transcriptModel READ transcriptModel CONSTANT)
    Q_PROPERTY(TermCardModel* termsModel READ termsModel CONSTANT)
public:
    TranscriptModel* transcriptModel() { return &transcript_; }
    TermCardModel* termsModel() { return &terms_; }
    // The lines and cards on screen.
    TranscriptModel& transcript() { return transcript_; }
    const TranscriptModel& transcript() const { return transcript_; }
    TermCardModel& terms() { return terms_; }
    const TermCardModel& terms() const { return terms_; }
    // The failed start could not make its recognition engine, whose
    // settings (the audio tab) are where to fix it.
    QM_PROPERTY(bool, engineStartFailed, EngineStartFailed)

    // Capture settings (the back ends are settings of their own).
    QM_PROPERTY(AudioSource, source, Source)
    QM_PROPERTY(StateEnums::AudioLanguage, language, Language)
    QM_PROPERTY(bool, needsMicPermission, NeedsMicPermission)

    // The saved session under review, if any.
    QM_FIELD(std::optional<SavedSession>, viewingHistory, ViewingHistory)

    // Session bookkeeping.
    QM_FIELD(QUuid, currentSessionID, CurrentSessionID)
    QM_FIELD(QDateTime, currentSessionStartDate, CurrentSessionStartDate)
    QM_FIELD(bool, draftDirty, DraftDirty)

public:
    // ---- The notice band
    // A passing notice: it shows until another takes its place, the band is
    // cleared or the user closes it.
    void showNotice(const QString& text) { assignNotice(text); }
    // A notice that stays true: it shows now, and again whenever the band
    // would go blank, until it is released or the user closes it.
    void holdNotice(StandingNotices::Topic topic, const QString& text);
    void releaseNotice(StandingNotices::Topic topic);
    Q_INVOKABLE void dismissNotice();

    // ---- What the views ask of the session
    Q_INVOKABLE void toggleCapture() { hooks_.toggleCapture(); }
    Q_INVOKABLE void stop() { hooks_.stop(); }
    Q_INVOKABLE void newSession() { hooks_.newSession(); }
    Q_INVOKABLE void closeHistory() { hooks_.closeHistory(); }
    void setSource(const AudioSource& source) { hooks_.setSource(source); }
    void setLanguage(AudioLanguage language) { hooks_.setLanguage(language); }
    void restartCaptureIfRunning() { hooks_.restartCaptureIfRunning(); }
    void requestMicrophoneAccess() { hooks_.requestMicrophoneAccess(); }
    QFuture<void> requestScreenRecordingPermission() {
        return hooks_.requestScreenRecordingPermission();
    }

private:
    // The state runs the session's start, stop, archive and review, and
    // writes these fields as it goes; no view does.
    friend class AppState;
    void assignPhase(Phase phase, const QString& message = {});
    void showStandingNoticeIfBlank();

    Hooks hooks_;
    Phase phase_ = Phase::Idle;
    QString phaseMessage_;
    TranscriptModel transcript_;
    TermCardModel terms_;
    StandingNotices standing_;
};
