#pragma once

#include "app/AppEnvironment.h"
#include "app/AppStateFields.h"
#include "data/SessionSummary.h"
#include "llm/TermResult.h"
#include "update/AppReleaseManifest.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QPoint>
#include <QTimer>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ASREngine;
class LLMClient;
class MicrophoneSource;
class PCMRingBuffer;
class PanelWindowController;
class SettingsWindowHost;
class SystemAudioSource;
class TermExplainer;
class TranscriptionPipeline;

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
    Q_PROPERTY(bool llmReady READ isLLMReady NOTIFY llmReadyChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

public:
    explicit AppState(AppEnvironment environment, QObject* parent = nullptr);
    ~AppState() override;

    AppEnvironment& environment() { return *env_; }

    // ---- Start-up, clients, periodic work and quit (AppState.cpp, AppStatePeriodic.cpp)
    std::shared_ptr<const LLMClient> makeLLMClient() const;
    // The current client; never absent after the constructor.
    std::shared_ptr<const LLMClient> llm() const { return llm_; }
    // Bumped by every rebuild, so that availability reports about a replaced
    // client can be told apart and dropped.
    quint64 llmGeneration() const { return llmGeneration_; }
    bool isLLMReady() const;
    Q_SIGNAL void llmReadyChanged();
    // Whether the cloud address can be used: empty (the vendor's endpoint)
    // or an http(s) URL with a host. Any other text is refused by the
    // client, never replaced by the default.
    bool isCloudAddressUsable() const;
    static QString appVersion();
    void reloadUserTermsFromDisk();
    void reloadScenePromptFromDisk();
    // Once per process: cancels every long job, commits an open edit, stops
    // a session, archives the live session and waits (bounded) for the draft
    // queue and the long jobs to end.
    Q_INVOKABLE void handleTermination();
    bool hasHandledTermination() const { return hasHandledTermination_; }
    // The desktop session is about to end, or only checkpoints: commits an
    // open edit, saves the draft and waits (bounded) for it to land. Nothing
    // stops; the session may go on, and its quit still runs the handler.
    void saveForSessionEnd();
    // The start-up task: the Ollama refresh, then a silent update check.
    QFuture<void> runStartupTask();

    // ---- History sessions and drafts (AppStateHistory.cpp)
    Q_INVOKABLE void newSession();
    Q_INVOKABLE void closeHistory();
    bool archiveCurrentSession();
    void resetSession();
    void openHistorySession(const SavedSession& session);
    void renameHistorySession(const QUuid& id, const QString& title);
    void deleteHistorySession(const QUuid& id);
    std::optional<SavedSession> sessionSnapshot(const std::optional<QUuid>& id = std::nullopt,
                                                const std::optional<QDateTime>& date = std::nullopt) const;
    void saveDraftIfDirty();
    // Reads the history list on a worker and publishes it; a reload started
    // later supersedes it. Every change to the history files calls it.
    QFuture<void> reloadHistorySessions();
    // The newest reload (the one the constructor starts, at first).
    QFuture<void> historyLoaded() const { return historyLoad_; }

    // ---- Line editing, deletion, undo and suggestions (AppStateEditing.cpp, TermSuggestion.cpp)
    bool beginEdit(const QUuid& lineID);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void commitEdit(bool notifyIfEmpty);
    void persistEdits();
    void restoreOriginalText(const QUuid& lineID);
    void deleteLine(const QUuid& lineID);
    Q_INVOKABLE void undoDelete();
    Q_INVOKABLE void dismissUndo();
    Q_INVOKABLE void acceptTermSuggestion();
    Q_INVOKABLE void dismissTermSuggestion();
    // The state, the explainer and the recognizer's hotwords hold one term
    // list: a change that reached only some of them would correct against
    // stale terms.
    void adoptUserTerms(const QStringList& lines);
    void reapplyUserTerms(const QStringList& lines);
    static std::optional<TermCorrectionSuggestion>
    deriveTermCorrectionSuggestion(const QString& original, const QString& edited, const QStringList& userTerms);

    // ---- Domain configuration (AppStateDomain.cpp)
    void saveDomainConfiguration(const QString& scene, const QStringList& terms);
    Q_INVOKABLE void addTermToUserTerms(const QString& term);

    // ---- Transcript intake and the idle pass (AppStateIntake.cpp)
    void handleFinalText(const QString& text, const QStringList& uncertainWords,
                         const std::optional<QString>& speaker);
    // A present value replaces that side's interim text; both absent only
    // recompose the live line.
    void updateInterimDisplay(const std::optional<QString>& peerText = std::nullopt,
                              const std::optional<QString>& selfText = std::nullopt);
    QFuture<void> runIdleRetroPass();

    // ---- Live correction and its rules (AppStateCorrection.cpp, CorrectionRules.cpp)
    static QString normalizedComparisonKey(const QString& text);
    static bool isNearDuplicateText(const QString& newText, const QString& earlierText);
    static bool isRecentPeerLine(const TranscriptLine& line, const QDateTime& now);
    static bool hasNearMissTerm(const QString& word, const QStringList& forms);
    static bool lineMentionsUserTerm(const TranscriptLine& line, const QStringList& userTerms);
    QStringList correctionTermList(int limit) const;
    // Whether the program may still rewrite the line (a model's correction,
    // the term list): it waits for no live correction, the user has not
    // changed it by hand, and it is not open in the editor.
    bool mayRewrite(const TranscriptLine& line) const;
    void scheduleCorrection(const QUuid& lineID, const QString& text);
    bool isRetroCandidate(const TranscriptLine& line) const;
    QList<TranscriptLine> retroCandidates(const QList<TranscriptLine>& slice) const;

    // ---- Retrospective term correction (AppStateRetro.cpp)
    void restartRetroTask(const QStringList& terms);
    QFuture<void> runRetroCorrectionPass(const QStringList& terms, TaskRef task);
    bool isTermRetroCandidate(const TranscriptLine& line, const QStringList& terms) const;
    QList<TranscriptLine> termRetroCandidates(const QList<TranscriptLine>& slice,
                                              const QStringList& terms) const;

    // ---- Term cards and hotwords (AppStateTerms.cpp)
    void handleExtractedTerms(const QList<TermResult>& results);
    // Applies an availability report about the client of `generation`.
    void applyLLMAvailability(bool available, quint64 generation);
    bool isLLMBusy() const;
    static QStringList newHotwordsNotInUserTerms(const QStringList& hotwords, const QStringList& canonicals);

private:
    // Keeps the running explainer's defer flag equal to isLLMBusy(). Call it
    // after anything that changes its inputs: a line's pendingCorrection
    // (set, cleared, or its line removed), exportTask, backend, or a new
    // explainer.
    void updateExplainerDeferFlag();
    // One link of the live correction chain (AppStateCorrection.cpp).
    void runCorrection(const TaskRef& task, const QUuid& lineID, const QString& text);

public:
    // ---- Session start and stop (AppStateSession.cpp)
    QFuture<void> start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleCapture();
    void setSource(const AudioSource& source);
    void makePipelines();
    std::shared_ptr<TermExplainer> makeTermExplainer();
    void applyLanguageToEngine();
    // (AppStateSources.cpp)
    QStringList hotwordList() const;
    QString sourceDisplayName() const;

    // ---- Capture set-up and recovery (AppStateCapture.cpp)
    // These report a failure as the error's description; none means success.
    // The device list is read on a worker, so the microphone's start waits
    // for it too.
    QFuture<std::optional<QString>> startCapture();
    QFuture<std::optional<QString>> makeSystemAudioCapture();
    QFuture<std::optional<QString>> startMicrophoneCapture(const QString& deviceUID);
    QFuture<void> handleCaptureStopped();
    QFuture<void> requestScreenRecordingPermission();

    // ---- Offline model (AppStateModel.cpp)
    Q_INVOKABLE void downloadLocalASRModel(bool autoStart);
    // A report of the running download, on the main thread (the download
    // drops those of one cancelled or finished meanwhile).
    void reportASRModelDownloadProgress(const QString& status, double fraction);
    Q_INVOKABLE void cancelLocalASRModelDownload();
    Q_INVOKABLE void deleteDownloadedLocalASRModel();
    QString modelPath(const QString& name) const;
    void refreshLocalASRModelStatus();
    // The list is read on a worker (the sound server may be slow to answer);
    // the future finishes once inputDevices holds it, or the list of a
    // refresh started later, which supersedes this one. Whoever reads the
    // list afterwards continues on the future; a caller that only wants it
    // refreshed says so with (void).
    [[nodiscard("inputDevices holds the new list only once the future finishes")]]
    QFuture<void> refreshInputDevices();

    // ---- Back ends and clients (AppStateBackends.cpp)
    Q_INVOKABLE void setLaunchAtLogin();
    void setASRBackend(ASRBackend backend);
    void restartCaptureIfRunning();
    void rebuildLLMClient();
    void setLLMBackend(LLMBackend backend);
    void setOllamaModel(const QString& model);
    void setCloudBaseURL(const QString& url);
    void setDeepSeekKey(const QString& key);
    void setDeepSeekModel(const QString& model);
    void setDeepSeekThinking(bool thinking);
    void setDeepSeekEffort(const QString& effort);
    void setRemoteASRURL(const QString& url);
    void setRemoteASRModel(const QString& model);
    void setRemoteASRKey(const QString& key);
    // A preset row of the remote-transcription form: stores both values and
    // restarts a running session; the key stays, and a shown test result
    // only while the address is the same.
    void applyRemoteASRPreset(const QString& url, const QString& model);

    // ---- Connection tests (AppStateConnectionTests.cpp)
    QFuture<void> testLLMConnection();
    QFuture<void> testRemoteASRConnection();

    // ---- Ollama status and pulls (AppStateOllama.cpp)
    QFuture<void> refreshOllamaStatus();
    void pullOllamaModel(const std::optional<QString>& model = std::nullopt);
    void reportOllamaPullProgress(const QString& status, std::optional<double> fraction);
    Q_INVOKABLE void cancelOllamaPull();

    // ---- Updates (AppStateUpdate.cpp)
    QFuture<void> checkForUpdates(bool userInitiated, bool openSettings);
    Q_INVOKABLE void downloadAndInstallUpdate();
    void reportUpdateDownloadProgress(double fraction);
    QFuture<void> installReadyUpdate(const AppReleaseManifest& manifest, const QString& file);
    Q_INVOKABLE void cancelUpdateDownload();
    std::optional<AppReleaseManifest> pendingUpdateManifest() const;
    std::optional<AppReleaseManifest> announcedUpdateManifest() const;
    bool isUpdateBusy() const;
    // Whether there is an update service to ask: a build without one says
    // so and never checks (see ServiceBaseURL::isConfigured).
    bool isUpdateServiceConfigured() const;
    // Whether a downloaded update can be installed on this machine (the
    // installer's tools are there); without it only the download page is
    // offered.
    bool canInstallUpdates() const;
    Q_INVOKABLE void dismissUpdate();
    static bool consumeReopenSettingsAfterUpdate();

    // ---- Export (AppStateExport.cpp)
    void copyMarkdownToClipboard(const std::optional<SavedSession>& session = std::nullopt);
    void exportStructuredHTML(const std::optional<SavedSession>& session = std::nullopt);
    void startHTMLExport(const std::optional<SavedSession>& session, const HTMLExporter::SaveChoice& choice);
    void writeHTMLExport(const SavedSession& session, const std::optional<SessionSummary>& summary,
                         const QString& scene, const HTMLExporter::SaveChoice& choice,
                         const std::optional<QString>& note);
    Q_INVOKABLE void skipSummaryAndExport();
    Q_INVOKABLE void cancelHTMLExport();
    // Renders and writes the page on a worker; the outcome reaches the state
    // only while `exportID` is still the active export.
    QFuture<void> renderAndSaveHTML(const SavedSession& session, const std::optional<SessionSummary>& summary,
                                    const QString& scene, const HTMLExporter::SaveChoice& choice,
                                    const std::optional<QUuid>& exportID, const std::optional<QString>& note);
    // A summarizer progress report, back on the main thread.
    void reportSummaryProgress(int done, int total, const QUuid& exportID);

private:
    // Every change of exportTask goes through here, so that the explainer's
    // defer flag follows it.
    void setExportTask(TaskRef task);

public:

    // ---- Windows and settings (AppStateWindows.cpp)
    void setWindowMode(WindowMode mode);
    PanelWindowController& ensurePanelController();
    Q_INVOKABLE void toggleDetachedWindow();
    void panelDidClose();
    void openSettings(SettingsTab tab);
    SettingsWindowHost& ensureWindowManager();
    PanelWindowController* panelController() const { return panelController_.get(); }
    SettingsWindowHost* windowManager() const { return windowManager_.get(); }
    // Installed by the shell: closes a shown popup and returns its top-left
    // point (none when it was not shown), and shows the popup.
    std::function<std::optional<QPoint>()> popoverDismissHandler;
    std::function<void()> popoverShowHandler;

    // ---- Commands and language (AppStateCommands.cpp)
    void setLanguage(AudioLanguage language);
    QFuture<void> selectMicrophoneCommand(const std::optional<QString>& uid);
    QFuture<void> requestPermissionCommand();
    // Subscribes to the eight commands; the last step of start-up.
    void registerCommands();

    // ---- Session workers (owned for one session; the rings for the process)
    PCMRingBuffer& ring() { return *ring_; }
    PCMRingBuffer& micRing() { return *micRing_; }
    const std::shared_ptr<ASREngine>& engine() const { return engine_; }
    const std::shared_ptr<ASREngine>& localEngine() const { return localEngine_; }
    SystemAudioSource* capture() const { return capture_.get(); }
    MicrophoneSource* micCapture() const { return micCapture_.get(); }
    TranscriptionPipeline* pipeline() const { return pipeline_.get(); }
    TranscriptionPipeline* micPipeline() const { return micPipeline_.get(); }
    TermExplainer* explainer() const { return explainer_.get(); }
    QTimer* idleRetroTimer() const { return idleRetroTimer_.get(); }

private:
    friend class AppStateTestAccess;
    // The steps of start() after each of its suspensions (SessionStart.h).
    friend class SessionStart;

    void armBackgroundWork();
    void armIdleRetroTimer();
    void cancelLongJobs();
    // Back ends, connection tests and updates (their own files).
    void storeSecret(const QString& value, const QString& account);
    QFuture<void> runLLMProbe(const QElapsedTimer& clock);
    QUrl updateServiceURL() const;
    QString runningBundlePath() const;

    std::unique_ptr<AppEnvironment> env_;
    std::shared_ptr<const LLMClient> llm_;
    quint64 llmGeneration_ = 0;
    bool hasHandledTermination_ = false;

    const std::shared_ptr<PCMRingBuffer> ring_;
    const std::shared_ptr<PCMRingBuffer> micRing_;
    std::shared_ptr<ASREngine> engine_;
    std::shared_ptr<ASREngine> localEngine_;
    // Shared with the worker that starts or stops it.
    std::shared_ptr<SystemAudioSource> capture_;
    std::unique_ptr<MicrophoneSource> micCapture_;
    std::unique_ptr<TranscriptionPipeline> pipeline_;
    std::unique_ptr<TranscriptionPipeline> micPipeline_;
    std::shared_ptr<TermExplainer> explainer_;
    quint64 explainerGeneration_ = 0;

    // A start in progress and the session's generation: stop() bumps it, so
    // a start or a recovery that resumes after it finds itself superseded.
    bool startInProgress_ = false;
    quint64 sessionGeneration_ = 0;
    // The same generation as the capture workers read it.
    const std::shared_ptr<std::atomic<quint64>> workerGeneration_ =
        std::make_shared<std::atomic<quint64>>(0);
    bool captureRecoveryPending_ = false;
    quint64 modelDownloadGeneration_ = 0;
    quint64 pullGeneration_ = 0;
    // The staging and hand-over of a downloaded update; cancelling marks it,
    // and nothing is recorded or handed over once it is marked.
    TaskRef installTask_;
    // Fired when the program ends; long jobs without a handle of their own
    // (update checks, connection tests) stop through its token.
    std::stop_source exitStop_;
    // The export's save dialog is showing; its answer is still to come.
    bool exportDialogOpen_ = false;

    std::unique_ptr<PanelWindowController> panelController_;
    std::unique_ptr<SettingsWindowHost> windowManager_;

    quint64 historyGeneration_ = 0;
    QFuture<void> historyLoad_;
    // The newest device-list refresh, which alone may publish its list.
    quint64 inputDevicesGeneration_ = 0;
    QFuture<void> inputDevicesLoad_;

    QTimer userTermsTimer_;
    QTimer draftTimer_;
    QTimer updateCheckTimer_;
    std::unique_ptr<QTimer> idleRetroTimer_;
};
