#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/ConnectionTests.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LineEditing.h"
#include "app/LiveRuns.h"
#include "app/LoginItem.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/ShellPort.h"
#include "app/SystemCaptureLane.h"
#include "app/TermRewriter.h"
#include "app/WindowController.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "audio/LocalASRModelManager.h"
#include "audio/PCMRingBuffer.h"
#include "audio/TranscriptionPipeline.h"
#include "data/CredentialVault.h"
#include "data/Preferences.h"
#include "data/ScenePrompt.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "llm/DeepSeekClient.h"
#include "llm/LLMClient.h"
#include "llm/OllamaClient.h"
#include "llm/TermExplainer.h"

namespace {

const QString legacyCloudKeyPreference = QStringLiteral("deepSeekKey");
const QString postUpdatePreference = QStringLiteral("qmPostUpdateCompletedVersion");

// A stored string as it is (an empty one too); the fallback only when the
// key is absent or holds something that is not a string.
QString stringPreference(const QString& key, const QString& fallback) {
    const QVariant value = Preferences::value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

bool boolPreference(const QString& key) {
    const QVariant value = Preferences::value(key);
    return value.isValid() && value.toBool();
}

QStringList stringListPreference(const QString& key) {
    const QVariant value = Preferences::value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    // The settings file keeps a list of one as a plain string.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        return {value.toString()};
    }
    return {};
}

} // namespace

// Step 1 of start-up: every field that comes from the preferences, the
// vault and the login item.
void AppState::readSettings() {
    using Fields = AppStateFields;
    assignLanguage(Fields::audioLanguageFromRaw(stringPreference(QStringLiteral("audioLanguage"), {})));
    assignAsrBackend(Fields::asrBackendFromRaw(stringPreference(QStringLiteral("asrBackend"), {})));
    assignRemoteASRURL(
        stringPreference(QStringLiteral("remoteASRURL"), QStringLiteral("http://127.0.0.1:8000/v1")));
    assignRemoteASRModel(
        stringPreference(QStringLiteral("remoteASRModel"), QStringLiteral("whisper-large-v3-turbo")));
    assignRemoteASRKey(CredentialVault::get(QString::fromLatin1(CredentialVault::remoteASRKey)));
    assignHotwords(stringListPreference(QStringLiteral("hotwords")));

    assignBackend(Fields::llmBackendFromRaw(stringPreference(QStringLiteral("llmBackend"), {})));
    assignOllamaModel(
        stringPreference(QStringLiteral("ollamaModel"), QString::fromLatin1(OllamaClient::fallbackModel)));
    assignCloudBaseURL(
        stringPreference(QStringLiteral("cloudBaseURL"), QString::fromLatin1(DeepSeekClient::defaultBaseURL)));
    assignDeepSeekKey(
        CredentialVault::get(QString::fromLatin1(CredentialVault::cloudAPIKey), legacyCloudKeyPreference));
    assignDeepSeekModel(stringPreference(QStringLiteral("deepSeekModel"), QStringLiteral("deepseek-chat")));
    assignDeepSeekThinking(boolPreference(QStringLiteral("deepSeekThinking")));
    assignDeepSeekEffort(stringPreference(QStringLiteral("deepSeekEffort"), QStringLiteral("low")));

    assignLaunchAtLogin(env_->loginItem && env_->loginItem->isEnabled());
    assignCurrentSessionStartDate(env_->now());
}


AppState::AppState(AppEnvironment environment, QObject* parent)
    : AppStateFields(parent), env_(std::make_unique<AppEnvironment>(std::move(environment))),
      ring_(std::make_shared<PCMRingBuffer>(16000, 60.0, "system audio")),
      micRing_(std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone")),
      live_(std::make_unique<LiveRuns>()) {
    if (!env_->now) {
        env_->now = [] { return QDateTime::currentDateTime(); };
    }
    readSettings();
    editing_ = makeLineEditing();
    update_ = std::make_unique<UpdateController>(
        *env_, appVersion(), exitStop_.get_token(),
        UpdateController::Hooks{
            .openGeneralSettings = [this] { windows_->openSettings(SettingsTab::General); },
            .handleTermination = [this] { handleTermination(); }},
        this);
    exports_ = std::make_unique<ExportController>(
        *env_,
        ExportController::Hooks{
            .setNotice = [this](const std::optional<QString>& text) { assignNotice(text); },
            .commitOpenEdit = [this] { editing_->commitOpen(); },
            .sessionOnScreen =
                [this] { return viewingHistory() ? viewingHistory() : sessionSnapshot(); },
            .reloadUserFiles =
                [this] {
                    reloadUserTermsFromDisk();
                    reloadScenePromptFromDisk();
                },
            .userTerms = [this] { return userTerms(); },
            .scenePrompt = [this] { return scenePrompt(); },
            .makeLLMClient = [this] { return makeLLMClient(); },
            .llmReady = [this] { return isLLMReady(); }},
        this);
    windows_ = std::make_unique<WindowController>(
        WindowController::Hooks{
            .makePanelController =
                [this]() -> std::unique_ptr<PanelWindowController> {
                    return env_->shell ? env_->shell->makePanelController(*this) : nullptr;
                },
            .makeWindowManager =
                [this]() -> std::unique_ptr<SettingsWindowHost> {
                    return env_->shell ? env_->shell->makeWindowManager(*this) : nullptr;
                },
            .settingsOpening =
                [this] {
                    offlineModel_->refreshStatus();
                    (void)refreshInputDevices();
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
            .showNotice = [this](const QString& text) { assignNotice(text); },
            .selectedModel = [this] { return ollamaModel(); },
            .selectModel =
                [this](const QString& model) {
                    assignOllamaModel(model);
                    Preferences::setValue(QStringLiteral("ollamaModel"), model);
                },
            .rebuildClient = [this] { rebuildLLMClient(); },
            .reportAvailability =
                [this](bool usable) {
                    if (backend() == LLMBackend::Local) {
                        assignLlmAvailable(usable);
                    }
                }},
        this);
    offlineModel_ = std::make_unique<OfflineModelController>(
        *env_,
        OfflineModelController::Hooks{
            .setNotice = [this](const std::optional<QString>& text) { assignNotice(text); },
            .releaseOfflineEngine = [this] { releaseOfflineEngine(); },
            .stopOfflineSession =
                [this] {
                    if ((phase() == Phase::Starting || phase() == Phase::Running) &&
                        asrBackend() == ASRBackend::Local) {
                        stop();
                    }
                    // A stopped session keeps its engine until the next
                    // start; when that is the offline one it goes too, or
                    // the deleted model would stay loaded.
                    if (engine_ && engine_ == localEngine_) {
                        releaseOffMainThread(std::move(engine_));
                    }
                },
            .sessionActive =
                [this] {
                    return startInProgress_ || phase() == Phase::Running ||
                           phase() == Phase::Starting;
                },
            .startSession =
                [this] {
                    (void)start();
                    return startInProgress_ || phase() == Phase::Running;
                }},
        this);
    armLiveTimers();

    // isLLMReady is computed; whoever reads it follows its inputs.
    for (auto signal :
         {&AppState::backendChanged, &AppState::deepSeekKeyChanged, &AppState::cloudBaseURLChanged,
          &AppState::llmAvailableChanged, &AppState::ollamaModelChanged}) {
        connect(this, signal, this, &AppState::llmReadyChanged);
    }
    for (auto signal :
         {&OllamaController::daemonRunningChanged, &OllamaController::installedModelsChanged}) {
        connect(ollama_.get(), signal, this, &AppState::llmReadyChanged);
    }
    followExplainerDeferInputs();

    connectionTests_ = std::make_unique<ConnectionTests>(
        ConnectionTests::Core{
            .settings = *this,
            .makeLLMClient = [this] { return makeLLMClient(); },
            .llmGeneration = [this] { return llmGeneration_; },
            .applyLLMAvailability =
                [this](bool available, quint64 generation) {
                    applyLLMAvailability(available, generation);
                },
            .refreshOllamaStatus = [this] { return ollama_->refresh(); },
            .ollamaDaemonRunning = [this] { return ollama_->daemonRunning(); },
            .ollamaInstalledModels = [this] { return ollama_->installedModels(); },
            .exitStop = exitStop_.get_token(),
        },
        this);

    // A long term list compiles on a worker; the recogniser learns its terms
    // once it is ready.
    termRewriter_ = std::make_unique<TermRewriter>(*this);
    termRewriter_->onCompiled = [this] {
        if (engine_) {
            engine_->setHotwords(hotwordList());
        }
    };
    loadUserFilesAtStart();

    llm_ = makeLLMClient();

    // A draft left by a crash goes into the history first; the post-update
    // notice then waits for a launch that finds none.
    if (const auto recovered = SessionStore::recoverDraft()) {
        assignNotice(QStringLiteral("已自动恢复上次未归档会话（%1 句），可在「历史会话」查看。")
                         .arg(recovered->lines.size()));
    } else {
        const QVariant installed = Preferences::value(postUpdatePreference);
        if (installed.typeId() == QMetaType::QString && !installed.toString().isEmpty()) {
            Preferences::remove(postUpdatePreference);
            assignNotice(QStringLiteral("已完成自动安装与重启，当前已运行 Quillmere v") + appVersion() +
                         QStringLiteral("！"));
        }
    }

    // A term list or scene that could not be read matters more than either.
    showUserFilesNotice();

    // After the recovery above, so that a recovered draft is listed.
    history_ = std::make_unique<HistoryController>(
        HistoryController::Hooks{
            .showNotice = [this](const QString& text) { assignNotice(text); },
            .show = [this](const SavedSession& session) { openHistorySession(session); },
            .renamed =
                [this](const SavedSession& renamed) {
                    if (viewingHistory() && viewingHistory()->id == renamed.id) {
                        assignViewingHistory(renamed);
                    }
                },
            .deleted =
                [this](const QUuid& id) {
                    if (viewingHistory() && viewingHistory()->id == id) {
                        // Closing a review commits its open edit, which would
                        // write the deleted session's file anew: the edit
                        // goes with the session.
                        editing_->cancel();
                        closeHistory();
                    }
                },
            .copyMarkdown =
                [this](const SavedSession& session) { exports_->copyMarkdownToClipboard(session); },
            .exportHTML = [this](const SavedSession& session) { exports_->exportStructuredHTML(session); },
            .ending = [this] { return hasHandledTermination_; }},
        this);

    if (env_->startBackgroundWork) {
        armBackgroundWork();
    }
}

AppState::~AppState() {
    // The lines go after the explainer; nothing is derived for it then.
    disconnect(&transcript(), nullptr, this, nullptr);
    // Nothing is left to take what the long jobs would bring back.
    exitStop_.request_stop();
    // A system capture whose start is still on the capture worker finds
    // itself superseded there and stops; the running one is stopped on that
    // worker too, since a stop waits for the sound server. Both keep their
    // ring until then.
    workerGeneration_->store(++sessionGeneration_);
    if (capture_) {
        (void)SystemCaptureLane::release(std::move(capture_));
    }
}

void AppState::armBackgroundWork() {
    // Everything armed here runs from the event loop, so nothing of it can
    // run before the constructor has returned.
    userTermsTimer_.setInterval(env_->intervals.termsReload);
    connect(&userTermsTimer_, &QTimer::timeout, this, [this] {
        reloadUserTermsFromDisk();
        reloadScenePromptFromDisk();
    });
    userTermsTimer_.start();

    draftTimer_.setInterval(env_->intervals.draftSave);
    connect(&draftTimer_, &QTimer::timeout, this, &AppState::saveDraftIfDirty);
    draftTimer_.start();

    // The quit is watched by the TerminationWatcher that main makes beside
    // the state; it also takes the signals and the session manager's
    // requests, so the state does not watch it a second time.

    QMetaObject::invokeMethod(this, [this] { runStartupTask(); }, Qt::QueuedConnection);

    update_->armPeriodicCheck();

    registerCommands();
}

std::shared_ptr<const LLMClient> AppState::makeLLMClient() const {
    LLMClientSettings settings{
        .backend = backend(),
        .ollamaModel = ollamaModel(),
        .ollamaBaseURL = env_->ollamaBaseURL,
        .deepSeekKey = deepSeekKey(),
        .cloudBaseURL = cloudBaseURL(),
        .cloudDefaultBaseURL = env_->cloudDefaultBaseURL,
        .deepSeekModel = deepSeekModel(),
        .deepSeekThinking = deepSeekThinking(),
        .deepSeekEffort = deepSeekEffort(),
    };
    return env_->makeLLMClient ? env_->makeLLMClient(settings) : nullptr;
}

bool AppState::isCloudAddressUsable() const {
    return DeepSeekClient::resolveBaseURL(cloudBaseURL()).has_value();
}

bool AppState::isLLMReady() const {
    switch (backend()) {
    case LLMBackend::DeepSeek:
        return !deepSeekKey().trimmed().isEmpty() && isCloudAddressUsable() && llmAvailable();
    case LLMBackend::Local:
        return ollama_->daemonRunning() &&
               OllamaClient::isModelInstalled(ollamaModel(), ollama_->installedModels()) &&
               llmAvailable();
    }
    return false;
}

QString AppState::appVersion() {
    static const QString version = [] {
        const QString built = QStringLiteral(QUILLMERE_VERSION);
        return built.isEmpty() ? QStringLiteral("1.0.0") : built;
    }();
    return version;
}
