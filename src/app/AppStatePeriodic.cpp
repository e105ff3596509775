#include "app/AppState.h"

#include "app/AppLogging.h"
#include "app/MainThreadPost.h"
#include "app/SystemCaptureLane.h"
#include "audio/ASREngine.h"
#include "data/ScenePrompt.h"
#include "data/SessionLog.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"
#include "platform/LongJobs.h"

#include <chrono>

namespace {

// How long the exit waits for the draft queue, the capture worker and the
// cancelled long jobs together: enough for any draft write on a working disk,
// a stream's stop on a working sound server and a transfer's next look at its
// stop token, short enough that a stuck one cannot hold up a logout.
constexpr std::chrono::seconds exitDrainLimit{3};

} // namespace

void AppState::reloadUserTermsFromDisk() {
    const QStringList lines = UserTerms::load();
    if (lines == userTerms()) {
        return;
    }
    adoptUserTerms(lines);
    sessionLog(QStringLiteral("user terms: ") + lines.join(QStringLiteral(", ")));
    reapplyUserTerms(lines);
    restartRetroTask(lines);
}

void AppState::reloadScenePromptFromDisk() {
    const QString text = ScenePrompt::load();
    if (text == scenePrompt()) {
        return;
    }
    assignScenePrompt(text);
    if (explainer_) {
        explainer_->setScenePrompt(text);
    }
    sessionLog(QStringLiteral("scene prompt: ") + (text.isEmpty() ? QStringLiteral("(空)") : text));
}

void AppState::handleTermination() {
    if (hasHandledTermination_) {
        return;
    }
    hasHandledTermination_ = true;
    // First, so that they wind down while the session is put away.
    cancelLongJobs();

    if (editingLineID()) {
        commitEdit(false);
    }
    if (phase() == Phase::Starting || phase() == Phase::Running) {
        stop();
    }
    if (!viewingHistory() && !archiveCurrentSession()) {
        // The session stays on disk only as the draft, which the next launch
        // takes into the history: bring it up to date.
        saveDraftIfDirty();
    }
    // What the archive queued (the draft's removal) or, after a failed
    // archive, the draft write queued last must land before the process
    // ends. The system stream's stop, queued by stop() above, must run too:
    // left queued, it would run while the exit tears down the sound-server
    // connection it uses. Both queues work meanwhile, so one deadline serves
    // both waits; the draft comes first, as losing it costs the user most.
    const auto deadline = std::chrono::steady_clock::now() + exitDrainLimit;
    if (!SessionStore::waitForDraftWrites(deadline)) {
        qCWarning(lcApp) << "draft writes still pending at exit after" << exitDrainLimit.count() << "s";
    }
    if (!SystemCaptureLane::waitForPending(deadline)) {
        qCWarning(lcApp) << "system-audio capture still stopping at exit after"
                         << exitDrainLimit.count() << "s";
    }
    // A transfer notices its token within about a second. One that has not
    // ended by the deadline is stuck in a call that ignores it; the program's
    // main then leaves without it.
    if (!LongJobs::waitForDone(deadline)) {
        qCWarning(lcApp) << "long jobs still running at exit after" << exitDrainLimit.count()
                         << "s";
    }
}

void AppState::cancelLongJobs() {
    exitStop_.request_stop();
    // Through the operations the user has, which show nothing as a failure.
    cancelOllamaPull();
    cancelLocalASRModelDownload();
    if (updateDownloadTask || installTask_) {
        cancelUpdateDownload();
    }
    // An export stops where it is: a summary under way ends without a page
    // (the page without it is not what was asked for); a page already being
    // written still lands, as its writer is waited for at exit.
    if (exportTask) {
        exportTask->cancel();
        setExportTask(nullptr);
        assignActiveExportID(std::nullopt);
        assignExportProgressText(std::nullopt);
        assignActiveExportContext(std::nullopt);
    }
}

void AppState::saveForSessionEnd() {
    if (editingLineID()) {
        commitEdit(false);
    }
    saveDraftIfDirty();
    if (!SessionStore::waitForDraftWrites(exitDrainLimit)) {
        qCWarning(lcApp) << "draft writes still pending at the session's end after"
                         << exitDrainLimit.count() << "s";
    }
}

QFuture<void> AppState::runStartupTask() {
    return continueOnMainThread(this, refreshOllamaStatus(),
                                [this] { return checkForUpdates(false, false); });
}
