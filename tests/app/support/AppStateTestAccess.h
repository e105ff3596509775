#pragma once

#include "app/AppState.h"
#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveCorrection.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/RetroCorrection.h"
#include "app/TermExplanation.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "audio/ASREngine.h"
#include "llm/TermExplainer.h"

#include <memory>

// Puts session workers into a state whose own start is not under test, so a
// test can watch what the state hands them, and seeds what the state's parts
// otherwise write only through their operations. One definition for every test
// program: add what you need here rather than a second class of this name.
class AppStateTestAccess {
public:
    // The key a test shows to seed a field of the state directly:
    // state.assignNotice(text, AppStateTestAccess::key()).
    static StateSeedKey key() { return {}; }

    static void setEngine(AppState& state, std::shared_ptr<ASREngine> engine) {
        state.workers_->engine = std::move(engine);
    }
    // Installs the explainer as a session would, with its defer flag up to
    // date. The one it replaces is only let go of (a test may still hold and
    // join it).
    static void setExplainer(AppState& state, std::shared_ptr<TermExplainer> explainer) {
        state.workers_->explainer = std::move(explainer);
        state.explanation()->deriveDeferFlag();
    }
    // A live correction under way, as a new line would have left it.
    static void setCorrectionTask(AppState& state, TaskRef task) {
        state.correction()->setTask(std::move(task));
    }
    // The chain's links not yet let go of, oldest first.
    static std::vector<TaskRef> correctionLinks(AppState& state) {
        return state.correction()->links_;
    }
    // An export's job and progress as its operations set them.
    static void setExportTask(AppState& state, TaskRef task) {
        state.exports()->setTask(std::move(task));
    }
    static const TaskRef& exportTask(AppState& state) { return state.exports()->task_; }
    static void setExportProgressText(AppState& state, const std::optional<QString>& text) {
        state.exports()->assignExportProgressText(text);
    }
    // What a rebuild of the model client does to the generation.
    static void bumpLLMGeneration(AppState& state) { ++state.languageModel()->generation_; }
    // A connection test's result or running flag as a test would leave it.
    static void setLlmTestResult(AppState& state,
                                 const std::optional<ConnectionTestResult>& result) {
        state.connectionTests()->assignLlmTestResult(result);
    }
    static void setAsrTestResult(AppState& state,
                                 const std::optional<ConnectionTestResult>& result) {
        state.connectionTests()->assignAsrTestResult(result);
    }
    static void setLlmTestInFlight(AppState& state, bool inFlight) {
        state.connectionTests()->assignLlmTestInFlight(inFlight);
    }
    static void setAsrTestInFlight(AppState& state, bool inFlight) {
        state.connectionTests()->assignAsrTestInFlight(inFlight);
    }

    // The update card and band as a check or a download would leave them.
    static void setUpdateState(AppState& state, const UpdateUIState& update) {
        state.update()->assignUpdateState(update);
    }
    static void setDismissedUpdateVersion(AppState& state, const QString& version) {
        state.update()->assignDismissedUpdateVersion(version);
    }

    // The offline model as a check or a download would leave it.
    static void setModelInstalled(AppState& state, bool installed) {
        state.offlineModel()->assignLocalASRModelInstalled(installed);
    }
    static void setModelBundled(AppState& state, bool bundled) {
        state.offlineModel()->assignLocalASRModelBundled(bundled);
    }
    static void setModelUserDownloaded(AppState& state, bool downloaded) {
        state.offlineModel()->assignLocalASRModelUserDownloaded(downloaded);
    }
    // A download under way (with what it shows), or none.
    static void setModelDownload(AppState& state, bool running,
                                 const std::optional<QString>& status = std::nullopt,
                                 const std::optional<double>& progress = std::nullopt) {
        OfflineModelController& model = *state.offlineModel();
        model.setDownloadTask(running ? TaskHandle::make() : nullptr);
        model.assignAsrModelDownloadStatus(status);
        model.assignAsrModelDownloadProgress(progress);
    }
    static void setModelDownloadError(AppState& state, const std::optional<QString>& reason) {
        state.offlineModel()->assignAsrModelDownloadError(reason);
    }

    // What the daemon said, and a pull's progress, as a refresh or a pull
    // would leave them.
    static void setOllamaListing(AppState& state, bool running, const QStringList& installed) {
        state.ollama()->assignDaemonRunning(running);
        state.ollama()->assignInstalledModels(installed);
    }
    static void setOllamaPull(AppState& state, const std::optional<QString>& status,
                              const std::optional<double>& progress = std::nullopt) {
        state.ollama()->assignPullStatus(status);
        state.ollama()->assignPullProgress(progress);
    }

    // Where the panel is and what the desktop has, as the window operations
    // and the shell would leave them, without showing anything.
    static void setWindowMode(AppState& state, StateEnums::WindowMode mode) {
        state.windows()->assignWindowMode(mode);
    }
    static void setDetachedAlwaysOnTop(AppState& state, bool onTop) {
        state.windows()->assignDetachedAlwaysOnTop(onTop);
    }
    static void setTrayMissing(AppState& state, bool missing) {
        state.windows()->assignTrayMissing(missing);
    }

    // The editor, the undo offer and the term offer as the editing
    // operations would leave them.
    static void setEditingLineID(AppState& state, const std::optional<QUuid>& id) {
        state.editing()->assignLineID(id);
    }
    static void setEditingDraft(AppState& state, const QString& draft) {
        state.editing()->assignDraft(draft);
    }
    static void setLastDeletedLine(AppState& state,
                                   const std::optional<DeletedTranscriptLineSnapshot>& deleted) {
        state.editing()->assignLastDeletedLine(deleted);
    }
    static void
    setPendingTermSuggestion(AppState& state,
                             const std::optional<TermCorrectionSuggestion>& suggestion) {
        state.editing()->assignPendingTermSuggestion(suggestion);
    }

    // A pass for new terms as a restart would leave it running.
    static void setRetroTask(AppState& state, TaskRef task) {
        state.retro()->task_ = std::move(task);
    }
};
