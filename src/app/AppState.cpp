#include "app/AppState.h"
#include "app/AppVersion.h"
#include "app/RetroCorrection.h"
#include "app/UpdateController.h"

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/ShellPort.h"
#include "app/TermExplanation.h"
#include "app/TermRewriter.h"
#include "app/WindowController.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "data/DataFolder.h"
#include "data/Preferences.h"
#include "data/SessionStore.h"
#include "llm/LLMClient.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString postUpdatePreference = QStringLiteral("qmPostUpdateCompletedVersion");

} // namespace

// Step 1 of start-up: the state's and the back ends' fields that come from
// the preferences, the vault and the login item (the parts made later read
// their own).
void AppState::readSettings() {
    backends_->readStored();
    session_->assignLanguage(StateEnums::audioLanguageFromRaw(
        Preferences::stringOr(QStringLiteral("audioLanguage"), {})));
    session_->assignCurrentSessionStartDate(env_->now());
}

AppState::AppState(AppEnvironment environment, QObject* parent)
    : QObject(parent), session_(std::make_unique<LiveSession>()),
      env_(std::make_unique<AppEnvironment>(std::move(environment))),
      workers_(std::make_unique<SessionWorkers>()),
      live_(std::make_unique<LiveIntake>(
          *workers_, liveLines(),
          LiveIntake::Hooks{
              .source = [this] { return session_->source(); },
              .now = [this] { return env_->now(); },
              .sessionID = [this] { return session_->currentSessionID(); },
              .reviewedSessionID =
                  [this] {
                      return session_->viewingHistory()
                                 ? std::optional(session_->viewingHistory()->id)
                                 : std::nullopt;
                  },
              .userTerms = [this] { return domain_->userTerms(); },
              .correct = [this](const QUuid& lineID,
                                const QString& text) { correction_->schedule(lineID, text); },
              .correcting = [this] { return correction_->isOpen(); },
              .settled = [this](const QString& text) { explanation_->feed(text); },
              .reviewedSessionSaved =
                  [this](const SavedSession& session) { session_->assignViewingHistory(session); },
              .historyChanged = [this] { history_->reload(); },
              .idle = [this] { return session_->phase() == Phase::Idle; }},
          this)) {
    if (!env_->now) {
        env_->now = [] { return QDateTime::currentDateTime(); };
    }
    backends_ = makeBackendSettings();
    login_ = std::make_unique<LoginSwitch>(
        env_->loginItem,
        LoginSwitch::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); }},
        this);
    desktop_ = std::make_unique<DesktopLinks>(env_->desktop, this);
    audioCapture_ = std::make_unique<AudioCapture>(
        env_->captures, workers_->ring, workers_->micRing, workers_->workerGeneration,
        AudioCapture::Hooks{
            .source = [this] { return session_->source(); },
            .recording = [this] { return session_->phase() == Phase::Running; },
            .failSession =
                [this](const QString& message) { session_->assignPhase(Phase::Failed, message); }},
        this);
    domain_ = makeDomainSettings();
    readSettings();
    editing_ = makeLineEditing();
    update_ = std::make_unique<UpdateController>(
        *env_, AppVersion::current(), exitStop_.get_token(),
        UpdateController::Hooks{
            .openGeneralSettings = [this] { windows_->openSettings(SettingsTab::General); },
            .handleTermination = [this] { handleTermination(); }},
        this);
    exports_ = std::make_unique<ExportController>(
        *env_,
        ExportController::Hooks{
            .setNotice =
                [this](const std::optional<QString>& text) { session_->assignNotice(text); },
            .commitOpenEdit = [this] { editing_->commitOpen(); },
            .sessionOnScreen =
                [this] {
                    return session_->viewingHistory() ? session_->viewingHistory()
                                                      : sessionSnapshot();
                },
            .reloadUserFiles =
                [this] {
                    domain_->reloadUserTerms();
                    domain_->reloadScenePrompt();
                },
            .userTerms = [this] { return domain_->userTerms(); },
            .scenePrompt = [this] { return domain_->scenePrompt(); },
            .makeLLMClient = [this] { return languageModel_->makeClient(); },
            .llmReady = [this] { return languageModel_->isReady(); }},
        this);
    windows_ = std::make_unique<WindowController>(
        WindowController::Hooks{
            .makePanelController = [this]() -> std::unique_ptr<PanelWindowController> {
                return env_->shell ? env_->shell->makePanelController() : nullptr;
            },
            .makeWindowManager = [this]() -> std::unique_ptr<SettingsWindowHost> {
                return env_->shell ? env_->shell->makeWindowManager() : nullptr;
            },
            .settingsOpening =
                [this] {
                    offlineModel_->refreshStatus();
                    (void)audioCapture_->refreshInputDevices();
                    // The window does not wait for the Ollama answer; the
                    // refresh starts on the next turn of the event loop,
                    // after the window is up.
                    QMetaObject::invokeMethod(
                        this, [this] { (void)ollama_->refresh(); }, Qt::QueuedConnection);
                }},
        this);
    ollama_ = std::make_unique<OllamaController>(
        env_->ollamaBaseURL,
        OllamaController::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .selectedModel = [this] { return backends_->ollamaModel(); },
            .selectModel = [this](const QString& model) { backends_->storeOllamaModel(model); },
            .rebuildClient = [this] { languageModel_->rebuild(); },
            .reportAvailability =
                [this](bool usable) { languageModel_->applyDaemonListing(usable); },
            .quit = exitStop_.get_token()},
        this);
    offlineModel_ = std::make_unique<OfflineModelController>(
        *env_,
        OfflineModelController::Hooks{
            .setNotice =
                [this](const std::optional<QString>& text) { session_->assignNotice(text); },
            .releaseOfflineEngine = [this] { releaseOfflineEngine(); },
            .stopOfflineSession =
                [this] {
                    if ((session_->phase() == Phase::Starting ||
                         session_->phase() == Phase::Running) &&
                        backends_->asrBackend() == ASRBackend::Local) {
                        stop();
                    }
                    // A stopped session keeps its engine until the next
                    // start; when that is the offline one it goes too, or
                    // the deleted model would stay loaded.
                    if (workers_->engine && workers_->engine == workers_->localEngine) {
                        releaseOffMainThread(std::move(workers_->engine));
                    }
                },
            .sessionActive =
                [this] {
                    return workers_->startInProgress || session_->phase() == Phase::Running ||
                           session_->phase() == Phase::Starting;
                },
            .startSession =
                [this] {
                    (void)start();
                    return workers_->startInProgress || session_->phase() == Phase::Running;
                }},
        this);

    makeTranscriptParts();
    // Older versions and other programs may have left the transcripts open
    // to every user of the machine. What stands directly in the data folder
    // is closed before it is first read; the history and the models follow
    // on a worker (a change of mode alone is no change the reloads take in).
    (void)DataFolder::tightenAccess(DataFolder::Depth::TopLevel);
    (void)QtConcurrent::run([] { (void)DataFolder::tightenAccess(DataFolder::Depth::Everything); });
    domain_->loadAtStart();

    // A draft left by a crash goes into the history first; the post-update
    // notice then waits for a launch that finds none.
    const SessionStore::DraftRecovery recovery = SessionStore::recoverDraft();
    reportDraftRecovery(recovery);
    if (recovery.recovered.isEmpty()) {
        const QVariant installed = Preferences::value(postUpdatePreference);
        if (installed.typeId() == QMetaType::QString && !installed.toString().isEmpty()) {
            Preferences::remove(postUpdatePreference);
            session_->holdNotice(StandingNotices::Topic::Updated,
                                 QStringLiteral("已完成自动安装与重启，当前已运行 Quillmere v") +
                                     AppVersion::current() + QStringLiteral("！"));
        }
    }

    // A term list or scene that could not be read matters more than either.
    domain_->showUnreadableNotice();

    makeHistory();
    wireSession();

    if (env_->startBackgroundWork) {
        armBackgroundWork();
    }
}

AppState::~AppState() {
    // Nothing is left to take what the long jobs would bring back.
    exitStop_.request_stop();
    // A system capture whose start is still on the capture worker finds
    // itself superseded there and stops; the running one the capture part
    // stops on that worker as it goes.
    workers_->workerGeneration->store(++workers_->sessionGeneration);
}

void AppState::armBackgroundWork() {
    // Everything armed here runs from the event loop, so nothing of it can
    // run before the constructor has returned.
    userTermsTimer_.setInterval(env_->intervals.termsReload);
    connect(&userTermsTimer_, &QTimer::timeout, this, [this] {
        domain_->reloadUserTerms();
        domain_->reloadScenePrompt();
    });
    userTermsTimer_.start();

    draftTimer_.setInterval(env_->intervals.draftSave);
    connect(&draftTimer_, &QTimer::timeout, this, &AppState::saveDraftIfDirty);
    draftTimer_.start();

    // The quit is watched by the TerminationWatcher that main makes beside
    // the state; it also takes the signals and the session manager's
    // requests, so the state does not watch it a second time.

    QMetaObject::invokeMethod(
        this, [this] { runStartupTask(); }, Qt::QueuedConnection);

    update_->armPeriodicCheck();

    registerCommands();
}
