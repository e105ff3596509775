#pragma once

#include "app/AudioSource.h"
#include "app/StateEnums.h"
#include "app/StateField.h"
#include "app/TaskHandle.h"
#include "app/TermCardModel.h"
#include "app/TranscriptModel.h"
#include "app/UpdateUIState.h"
#include "audio/AudioInputDevice.h"
#include "data/SavedSession.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// The application state's own observable fields; each part holds its fields
// itself. The operations that change these live in AppState; this base only
// stores, reads and notifies. Main thread only.
class AppStateFields : public QObject {
    Q_OBJECT

public:
    // The shared enumerations, under the state's name as well.
    using Phase = StateEnums::Phase;
    using AudioLanguage = StateEnums::AudioLanguage;
    using ASRBackend = StateEnums::ASRBackend;
    using LLMBackend = StateEnums::LLMBackend;
    using WindowMode = StateEnums::WindowMode;
    using SettingsTab = StateEnums::SettingsTab;

    explicit AppStateFields(QObject* parent = nullptr);

    // Session status and transcript.
    Q_PROPERTY(StateEnums::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseChanged)
    Phase phase() const { return phase_; }
    // The message of a failed phase, empty otherwise.
    const QString& phaseMessage() const { return phaseMessage_; }
    void assignPhase(Phase phase, StateSeedKey) { assignPhase(phase); }
    void assignPhase(Phase phase, const QString& message, StateSeedKey) {
        assignPhase(phase, message);
    }

protected:
    void assignPhase(Phase phase, const QString& message = {});

public:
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

private:
    Phase phase_ = Phase::Idle;
    QString phaseMessage_;
    TranscriptModel transcript_;
    TermCardModel terms_;
};
