#pragma once

#include "app/AppEnvironment.h"
#include "app/LiveSession.h"
#include "app/LiveLines.h"
#include "app/SessionWorkers.h"
#include "app/ViewParts.h"

#include <QFuture>
#include <QTimer>

#include <memory>
#include <optional>
#include <stop_token>

class AudioCapture;
class BackendSettings;
class CommandReceiver;
class CompiledUserTerms;
class ConnectionTests;
class DesktopLinks;
class DomainSettings;
class ExportController;
class HistoryController;
class LanguageModel;
class LineEditing;
class LiveCorrection;
class LiveIntake;
class LoginSwitch;
class OfflineModelController;
class OllamaController;
class RetroCorrection;
class SessionStart;
class TermExplanation;
class TermRewriter;
class UpdateController;
class WindowController;
namespace SessionStore {
struct DraftRecovery;
}

// The program's one application state: it makes the parts, hands each the
// few operations of its siblings it uses, runs the session's start, stop and
// archive, and gives the shell the parts the windows show (viewParts); no
// view sees the state itself. Made once by main on the main thread and kept
// for the life of the process. Work elsewhere reports back by hopping to the
// main thread with the state held weakly (postToMainThread and
// continueOnMainThread, both through a QPointer), and checks a generation or
// id taken when it started so that superseded results are dropped.
//
// Operations that wait for something return a QFuture that finishes on the
// main thread once the operation has done all it does; callers may ignore it.
class AppState final : public QObject {
    Q_OBJECT

    // The session on screen: its phase, lines, cards, notice band and the
    // session under review.
    QM_PART(LiveSession, session)

    // The parts, each with its own fields and operations (FileName.cpp).
    // The program's own updates; the recogniser and language-model back
    // ends as chosen and stored; the client in use and whether it is ready.
    QM_PART(UpdateController, update)
    QM_PART(BackendSettings, backends)
    QM_PART(LanguageModel, languageModel)
    QM_PART(ConnectionTests, connectionTests)
    QM_PART(OfflineModelController, offlineModel)
    QM_PART(OllamaController, ollama)
    // Sound capture, its devices and what a capture's end means.
    QM_PART(AudioCapture, audioCapture)
    // What the pipelines deliver; their new lines' correction; lines
    // corrected again later; the term explainer with its cards and hotwords.
    QM_PART(LiveIntake, live)
    QM_PART(LiveCorrection, correction)
    QM_PART(RetroCorrection, retro)
    QM_PART(TermExplanation, explanation)
    // The term list and scene; lines changed by hand; the saved sessions'
    // list and what is done with a listed one.
    QM_PART(DomainSettings, domain)
    QM_PART(LineEditing, editing)
    QM_PART(HistoryController, history)
    QM_PART(ExportController, exports)
    QM_PART(WindowController, windows)
    // Whether the program starts at login; the desktop's opener of files
    // and addresses.
    QM_PART(LoginSwitch, login)
    QM_PART(DesktopLinks, desktop)

public:
    // The shared enumerations, under the state's name as well.
    using Phase = StateEnums::Phase;
    using AudioLanguage = StateEnums::AudioLanguage;
    using ASRBackend = StateEnums::ASRBackend;
    using LLMBackend = StateEnums::LLMBackend;
    using WindowMode = StateEnums::WindowMode;
    using SettingsTab = StateEnums::SettingsTab;

    explicit AppState(AppEnvironment environment, QObject* parent = nullptr);
    ~AppState() override;

    AppEnvironment& environment() { return *env_; }
    // Every part a window shows, for the shell to hand out.
    ViewParts viewParts();
    // Fires when the program ends: every request still waiting on a service
    // stops.
    std::stop_token exitToken() const { return exitStop_.get_token(); }

    // ---- Start-up, periodic work and quit (AppState.cpp, AppStatePeriodic.cpp)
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

    // ---- History sessions and drafts (AppStateHistory.cpp)
    Q_INVOKABLE void newSession();
    Q_INVOKABLE void closeHistory();
    bool archiveCurrentSession();
    void resetSession();
    void openHistorySession(const SavedSession& session);
    std::optional<SavedSession>
    sessionSnapshot(const std::optional<QUuid>& id = std::nullopt,
                    const std::optional<QDateTime>& date = std::nullopt) const;
    void saveDraftIfDirty();
    // The program rewrote a line: the draft is saved on its next turn.
    void markDraftDirty() { session_->assignDraftDirty(true); }

    // ---- The term list over the transcript (AppStateSettings.cpp)
    // Runs the lines over the transcript on a worker; the rewritten lines
    // appear together once the future finishes.
    QFuture<void> reapplyUserTerms(const QStringList& lines);
    // The term list as the intake and the correction requests read it,
    // compiled once per change of userTerms.
    std::shared_ptr<const CompiledUserTerms> compiledUserTerms() const;

    // ---- Session start and stop (AppStateSession.cpp)
    QFuture<void> start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleCapture();
    void setSource(const AudioSource& source);
    void applyLanguageToEngine();
    QString sourceDisplayName() const;

    // ---- Permissions (AppStateSession.cpp)
    QFuture<void> requestScreenRecordingPermission();
    // Asks for the microphone on the user's word: granted, the session
    // starts; refused, the notice says where to allow it.
    void requestMicrophoneAccess();

    // ---- General settings (AppStateSettings.cpp)
    void restartCaptureIfRunning();

    // ---- Commands and language (AppStatePeriodic.cpp)
    void setLanguage(AudioLanguage language);
    // The device list is read again, the microphone of that uid (else the
    // first) becomes the source, and a session starts on it when asked and
    // no stop came meanwhile.
    QFuture<void> selectMicrophoneCommand(const std::optional<QString>& uid, bool andStart = true);
    QFuture<void> requestPermissionCommand();
    // Subscribes to the eight commands; the last step of start-up.
    void registerCommands();
    // A receiver of the commands that acts on this state while it lives
    // (registerCommands keeps one; a test may make its own).
    std::unique_ptr<CommandReceiver> makeCommandReceiver();

    // The workers a session runs on, as the state and its parts left them.
    const SessionWorkers& workers() const { return *workers_; }

private:
    friend class AppStateTestAccess;

    // Step 1 of start-up: the fields of the state and the back ends that come
    // from the preferences, the vault and the login item.
    void readSettings();
    // The steps of start() after each of its suspensions (AppStateSession.cpp).
    std::shared_ptr<SessionStart> makeSessionStart(const AudioSource& requested);
    void armBackgroundWork();
    // The parts over the live transcript and the language model; the
    // history's list; the session's operations (AppStateWiring.cpp).
    void makeTranscriptParts();
    void makeHistory();
    void wireSession();
    // The lines on screen as the live parts reach them.
    LiveLines liveLines();
    // The offline engine, from the load under way or a new one (AppStateSession.cpp).
    QFuture<RecognizerFactory::Result> loadOfflineEngine();
    // The model files changed: the engine loaded from them (or a load under
    // way) is not kept.
    void releaseOfflineEngine();
    void cancelLongJobs();
    // Edits by hand are saved where the session on screen lives: the draft,
    // or the reviewed session's file (AppStateSettings.cpp).
    std::unique_ptr<LineEditing> makeLineEditing();
    void persistEdits();
    std::unique_ptr<BackendSettings> makeBackendSettings();
    std::unique_ptr<DomainSettings> makeDomainSettings();

    // What the leftover drafts left for this run to say (AppStateHistory.cpp).
    void reportDraftRecovery(const SessionStore::DraftRecovery& recovery);

    // First made and last gone: every part may reach the lines and cards.
    const std::unique_ptr<LiveSession> session_;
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
    // Outlives the windows and the settings they hold: a settings page
    // closed on the way out still saves the term list, which reaches it.
    std::unique_ptr<TermExplanation> explanation_;

    std::unique_ptr<TermRewriter> termRewriter_;
    std::unique_ptr<LiveCorrection> correction_;
    std::unique_ptr<RetroCorrection> retro_;
    std::unique_ptr<ConnectionTests> connectionTests_;

    std::unique_ptr<WindowController> windows_;
    std::unique_ptr<LoginSwitch> login_;
    std::unique_ptr<DesktopLinks> desktop_;
    std::unique_ptr<ExportController> exports_;

    std::unique_ptr<HistoryController> history_;
    std::unique_ptr<LineEditing> editing_;

    QTimer userTermsTimer_;
    QTimer draftTimer_;
};
