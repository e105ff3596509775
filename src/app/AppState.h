#pragma once

#include "app/AppEnvironment.h"
#include "app/AppStateFields.h"
#include "app/SessionWorkers.h"
#include "app/UpdateController.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SessionSummary.h"
#include "llm/TermResult.h"
#include "update/AppReleaseManifest.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ASREngine;
class AudioCapture;
class BackendSettings;
class CompiledUserTerms;
class ExportController;
class ConnectionTests;
class DomainSettings;
class HistoryController;
class LanguageModel;
class LineEditing;
class LiveIntake;
class OfflineModelController;
class OllamaController;
class PCMRingBuffer;
class RetroCorrection;
class TermExplainer;
class TermRewriter;
class WindowController;

// The program's one application state and its only coordinator. Made once by
// main on the main thread and kept for the life of the process; every view
// reads its fields and calls its operations. Work elsewhere reports back by
// hopping to the main thread with the state held weakly (postToMainThread
// and continueOnMainThread, both through a QPointer), and checks a
// generation or id taken when it started so that superseded results are
// dropped.
//
// Operations that wait for something return a QFuture that finishes on the
// main thread once the operation has done all it does; callers may ignore it.
class AppState final : public AppStateFields {
    Q_OBJECT
    Q_PROPERTY(AudioCapture* audioCapture READ audioCapture CONSTANT)
    Q_MOC_INCLUDE("app/AudioCapture.h")
    Q_PROPERTY(BackendSettings* backends READ backends CONSTANT)
    Q_MOC_INCLUDE("app/BackendSettings.h")
    Q_PROPERTY(ConnectionTests* connectionTests READ connectionTests CONSTANT)
    Q_MOC_INCLUDE("app/ConnectionTests.h")
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(LanguageModel* languageModel READ languageModel CONSTANT)
    Q_MOC_INCLUDE("app/LanguageModel.h")
    Q_PROPERTY(UpdateController* update READ update CONSTANT)
    Q_PROPERTY(OfflineModelController* offlineModel READ offlineModel CONSTANT)
    Q_MOC_INCLUDE("app/OfflineModelController.h")
    Q_PROPERTY(OllamaController* ollama READ ollama CONSTANT)
    Q_MOC_INCLUDE("app/OllamaController.h")
    Q_PROPERTY(WindowController* windows READ windows CONSTANT)
    Q_MOC_INCLUDE("app/WindowController.h")
    Q_PROPERTY(ExportController* exports READ exports CONSTANT)
    Q_MOC_INCLUDE("app/ExportController.h")
    Q_PROPERTY(HistoryController* history READ history CONSTANT)
    Q_MOC_INCLUDE("app/HistoryController.h")
    Q_PROPERTY(DomainSettings* domain READ domain CONSTANT)
    Q_MOC_INCLUDE("app/DomainSettings.h")
    Q_PROPERTY(LineEditing* editing READ editing CONSTANT)
    Q_MOC_INCLUDE("app/LineEditing.h")
    Q_PROPERTY(RetroCorrection* retro READ retro CONSTANT)
    Q_PROPERTY(LiveIntake* live READ live CONSTANT)
    Q_MOC_INCLUDE("app/LiveIntake.h")
    Q_MOC_INCLUDE("app/RetroCorrection.h")

public:
    explicit AppState(AppEnvironment environment, QObject* parent = nullptr);
    ~AppState() override;

    AppEnvironment& environment() { return *env_; }
    // The program's own updates.
    UpdateController* update() const { return update_.get(); }
    // The recogniser and language-model back ends, as chosen and stored.
    BackendSettings* backends() const { return backends_.get(); }
    // The language-model client in use, and whether it is ready.
    LanguageModel* languageModel() const { return languageModel_.get(); }

    // ---- Start-up, periodic work and quit (AppState.cpp, AppStatePeriodic.cpp)
    static QString appVersion();
    // Once per process: cancels every long job, commits an open edit, stops
    // a session, archives the live session and waits (bounded) for the draft
    // queue and the long jobs to end.
    Q_INVOKABLE void handleTermination();
    bool hasHandledTermination() const { return hasHandledTermination_; }
    // The desktop session is about to end, or only checkpoints: saves the
    // draft, with an open edit's text in it, and waits (bounded) for it to
    // land. Nothing stops and the editor stays open; the session may go on,
    // and its quit still runs the handler.
    void saveForSessionEnd();
    // The start-up task: the Ollama refresh, then a silent update check.
    QFuture<void> runStartupTask();

    // ---- The notice band
    void showNotice(const QString& text) { assignNotice(text); }
    Q_INVOKABLE void dismissNotice() { assignNotice(std::nullopt); }

    // ---- History sessions and drafts (AppStateHistory.cpp)
    Q_INVOKABLE void newSession();
    Q_INVOKABLE void closeHistory();
    bool archiveCurrentSession();
    void resetSession();
    void openHistorySession(const SavedSession& session);
    std::optional<SavedSession> sessionSnapshot(const std::optional<QUuid>& id = std::nullopt,
                                                const std::optional<QDateTime>& date = std::nullopt) const;
    void saveDraftIfDirty();
    // The saved sessions' list and what is done with a listed one.
    HistoryController* history() const { return history_.get(); }

    // ---- Lines changed by hand (LineEditing.cpp, AppStateEditing.cpp)
    LineEditing* editing() const { return editing_.get(); }
    // Runs the lines over the transcript on a worker; the rewritten lines
    // appear together once the future finishes.
    QFuture<void> reapplyUserTerms(const QStringList& lines);
    // The term list as the intake and the correction requests read it,
    // compiled once per change of userTerms.
    std::shared_ptr<const CompiledUserTerms> compiledUserTerms() const;

    // ---- The term list and scene (DomainSettings.cpp, AppStateDomain.cpp)
    DomainSettings* domain() const { return domain_.get(); }

    // ---- What the pipelines deliver (LiveIntake.cpp)
    LiveIntake* live() const { return live_.get(); }

    // ---- Live correction and its rules (AppStateCorrection.cpp, CorrectionRules.cpp)
    QStringList correctionTermList(int limit) const;
    // Whether the program may still rewrite the line (a model's correction,
    // the term list): it waits for no live correction, the user has not
    // changed it by hand, and it is not open in the editor.
    bool mayRewrite(const TranscriptLine& line) const;
    void scheduleCorrection(const QUuid& lineID, const QString& text);

    // ---- Lines corrected again (RetroCorrection.cpp)
    RetroCorrection* retro() const { return retro_.get(); }
    // The program rewrote a line: the draft is saved on its next turn.
    void markDraftDirty() { assignDraftDirty(true); }

    // ---- Term cards and hotwords (AppStateTerms.cpp)
    void handleExtractedTerms(const QList<TermResult>& results);
    bool isLLMBusy() const;
    static QStringList newHotwordsNotInUserTerms(const QStringList& hotwords, const QStringList& canonicals);

private:
    // Keeps the running explainer's defer flag equal to isLLMBusy(): made
    // once to follow what that reads (the transcript's rows, backend and
    // the running export), and given to every explainer installed.
    void followExplainerDeferInputs();
    void deriveExplainerDeferFlag();
    // Stops and lets go of the running explainer, if any, and puts `next`
    // (may be none) in its place.
    void replaceExplainer(std::shared_ptr<TermExplainer> next);
    // One link of the live correction chain (AppStateCorrection.cpp).
    void runCorrection(const TaskRef& task, const QUuid& lineID, const QString& text);

public:
    // ---- Session start and stop (AppStateSession.cpp)
    QFuture<void> start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleCapture();
    void setSource(const AudioSource& source);
    std::shared_ptr<TermExplainer> makeTermExplainer();
    void applyLanguageToEngine();
    // (AppStateSources.cpp)
    QStringList hotwordList() const;
    QString sourceDisplayName() const;

    // ---- Sound capture and permissions (AudioCapture.cpp, AppStateCapture.cpp)
    AudioCapture* audioCapture() const { return audioCapture_.get(); }
    QFuture<void> requestScreenRecordingPermission();
    // Asks for the microphone on the user's word: granted, the session
    // starts; refused, the notice says where to allow it.
    void requestMicrophoneAccess();

    // ---- Offline model (AppStateModel.cpp)
    OfflineModelController* offlineModel() const { return offlineModel_.get(); }

    // ---- Back ends and clients (AppStateBackends.cpp)
    Q_INVOKABLE void setLaunchAtLogin();
    void restartCaptureIfRunning();

    // ---- Connection tests (ConnectionTests.cpp)
    ConnectionTests* connectionTests() const { return connectionTests_.get(); }

    // ---- The local model daemon
    OllamaController* ollama() const { return ollama_.get(); }

    // ---- Export
    ExportController* exports() const { return exports_.get(); }

    // ---- Windows and settings
    WindowController* windows() const { return windows_.get(); }

    // ---- Commands and language (AppStateCommands.cpp)
    void setLanguage(AudioLanguage language);
    QFuture<void> selectMicrophoneCommand(const std::optional<QString>& uid);
    QFuture<void> requestPermissionCommand();
    // Subscribes to the eight commands; the last step of start-up.
    void registerCommands();

    // ---- Session workers (owned for one session; the rings for the process)
    PCMRingBuffer& ring() { return *workers_->ring; }
    PCMRingBuffer& micRing() { return *workers_->micRing; }
    const std::shared_ptr<ASREngine>& engine() const { return workers_->engine; }
    const std::shared_ptr<ASREngine>& localEngine() const { return workers_->localEngine; }
    TranscriptionPipeline* pipeline() const { return workers_->pipeline.get(); }
    TranscriptionPipeline* micPipeline() const { return workers_->micPipeline.get(); }
    TermExplainer* explainer() const { return workers_->explainer.get(); }

private:
    friend class AppStateTestAccess;
    // The steps of start() after each of its suspensions (SessionStart.h).
    friend class SessionStart;

    // Step 1 of start-up: every field that comes from the preferences, the
    // vault and the login item.
    void readSettings();
    void armBackgroundWork();
    // The offline engine, from the load under way or a new one (AppStateModel.cpp).
    QFuture<RecognizerFactory::Result> loadOfflineEngine();
    // The model files changed: the engine loaded from them (or a load under
    // way) is not kept.
    void releaseOfflineEngine();
    void cancelLongJobs();
    // Edits by hand are saved where the session on screen lives: the draft,
    // or the reviewed session's file (AppStateEditing.cpp).
    std::unique_ptr<LineEditing> makeLineEditing();
    void persistEdits();
    std::unique_ptr<BackendSettings> makeBackendSettings();
    std::unique_ptr<DomainSettings> makeDomainSettings();

    std::unique_ptr<AppEnvironment> env_;
    std::unique_ptr<BackendSettings> backends_;
    std::unique_ptr<DomainSettings> domain_;
    bool hasHandledTermination_ = false;

    // Declared before the pipelines' bookkeeping, which goes first.
    const std::unique_ptr<SessionWorkers> workers_;
    const std::unique_ptr<LiveIntake> live_;
    std::unique_ptr<AudioCapture> audioCapture_;
    // Fired when the program ends; long jobs without a handle of their own
    // (update checks, connection tests) stop through its token.
    std::stop_source exitStop_;
    std::unique_ptr<UpdateController> update_;
    std::unique_ptr<OfflineModelController> offlineModel_;
    std::unique_ptr<OllamaController> ollama_;
    std::unique_ptr<LanguageModel> languageModel_;

    std::unique_ptr<TermRewriter> termRewriter_;
    std::unique_ptr<RetroCorrection> retro_;
    std::unique_ptr<ConnectionTests> connectionTests_;

    std::unique_ptr<WindowController> windows_;
    std::unique_ptr<ExportController> exports_;

    std::unique_ptr<HistoryController> history_;
    std::unique_ptr<LineEditing> editing_;

    QTimer userTermsTimer_;
    QTimer draftTimer_;
};
