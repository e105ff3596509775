#include "app/AppState.h"

#include "app/AppLogging.h"
#include "app/ExportController.h"
#include "app/LineEditing.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/SystemCaptureLane.h"
#include "app/TranscriptMapping.h"
#include "app/UserFileReload.h"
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
// Of that, what the last speech's recognition may not take: the draft's and
// the capture's waits.
constexpr std::chrono::seconds speechShareOfExit{1};

} // namespace

void AppState::loadUserFilesAtStart() {
    // Stamped before reading: a change made while the file is read is read
    // again by the first reload.
    UserTerms::ensureFile();
    userFiles_.terms.stamp = UserTextFile::stamp(UserTerms::filePath());
    const auto terms = UserTerms::read();
    noteUserFileRefusal(userFiles_.terms, terms, QStringLiteral("user terms"));
    assignUserTerms(terms.value);

    ScenePrompt::ensureFile();
    userFiles_.scene.stamp = UserTextFile::stamp(ScenePrompt::filePath());
    const auto scene = ScenePrompt::read();
    noteUserFileRefusal(userFiles_.scene, scene, QStringLiteral("scene prompt"));
    assignScenePrompt(scene.value);
}

QFuture<void> AppState::reloadUserTermsFromDisk() {
    // After the termination handler the process is about to end.
    if (hasHandledTermination_) {
        return QtFuture::makeReadyFuture();
    }
    UserFileReload::Watch& watch = userFiles_.terms;
    if (watch.pending.isRunning()) {
        return watch.pending;
    }
    const QString path = UserTerms::filePath();
    const auto look = UserFileReload::look(path, watch.stamp, &UserTerms::read, userTerms());
    watch.pending = continueOnMainThread(
        this, look, [this, path](const UserFileReload::Look<QStringList>& look) {
            if (!look.loaded || !UserFileReload::isCurrent(path, look.stamp)) {
                return QtFuture::makeReadyFuture();
            }
            userFiles_.terms.stamp = look.stamp;
            if (!noteUserFileRefusal(userFiles_.terms, *look.loaded,
                                     QStringLiteral("user terms")) ||
                !look.differsFrom(userTerms())) {
                return QtFuture::makeReadyFuture();
            }
            const QStringList lines = look.loaded->value;
            adoptUserTerms(lines);
            reapplyUserTerms(lines);
            restartRetroTask(lines);
            return UserFileReload::logOnWorker([lines] {
                return QStringLiteral("user terms: ") + lines.join(QStringLiteral(", "));
            });
        });
    return watch.pending;
}

QFuture<void> AppState::reloadScenePromptFromDisk() {
    // After the termination handler the process is about to end.
    if (hasHandledTermination_) {
        return QtFuture::makeReadyFuture();
    }
    UserFileReload::Watch& watch = userFiles_.scene;
    if (watch.pending.isRunning()) {
        return watch.pending;
    }
    const QString path = ScenePrompt::filePath();
    const auto look = UserFileReload::look(path, watch.stamp, &ScenePrompt::read, scenePrompt());
    watch.pending =
        continueOnMainThread(this, look, [this, path](const UserFileReload::Look<QString>& look) {
            if (!look.loaded || !UserFileReload::isCurrent(path, look.stamp)) {
                return QtFuture::makeReadyFuture();
            }
            userFiles_.scene.stamp = look.stamp;
            if (!noteUserFileRefusal(userFiles_.scene, *look.loaded,
                                     QStringLiteral("scene prompt")) ||
                !look.differsFrom(scenePrompt())) {
                return QtFuture::makeReadyFuture();
            }
            const QString text = look.loaded->value;
            assignScenePrompt(text);
            if (explainer_) {
                explainer_->setScenePrompt(text);
            }
            return UserFileReload::logOnWorker([text] {
                return QStringLiteral("scene prompt: ") +
                       (text.isEmpty() ? QStringLiteral("(空)") : text);
            });
        });
    return watch.pending;
}

template <typename T>
bool AppState::noteUserFileRefusal(UserFileReload::Watch& watch,
                                   const UserTextFile::Loaded<T>& loaded, const QString& logTag) {
    const std::optional<UserTextFile::Refusal> refusal = loaded.refusal;
    if (refusal != watch.refusal) {
        watch.refusal = refusal;
        if (refusal) {
            sessionLog(logTag + QStringLiteral(" not read: ") + refusal->description());
        }
        showUserFilesNotice();
    }
    return !loaded.wasRefused();
}

void AppState::showUserFilesNotice() {
    // The notice about the files goes when they can be read again, unless
    // another one has taken its place meanwhile.
    const QString text = UserFileReload::unreadableNotice(userFiles_, userTerms().size());
    if (!text.isEmpty()) {
        assignNotice(text);
    } else if (!userFiles_.notice.isEmpty() && notice() == userFiles_.notice) {
        assignNotice(std::nullopt);
    }
    userFiles_.notice = text;
}

void AppState::handleTermination() {
    if (hasHandledTermination_) {
        return;
    }
    hasHandledTermination_ = true;
    // First, so that they wind down while the session is put away.
    cancelLongJobs();
    const auto deadline = std::chrono::steady_clock::now() + exitDrainLimit;

    editing_->commitOpen();
    if (phase() == Phase::Starting || phase() == Phase::Running) {
        stop();
    }
    // What was said last goes into the archive too, if it is recognised in
    // time; the draft's own wait keeps the rest of the budget.
    waitForFinishingSpeech(deadline - speechShareOfExit);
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
    if (!SessionStore::waitForDraftWrites(deadline)) {
        qCWarning(lcApp) << "draft writes still pending at exit after" << exitDrainLimit.count() << "s";
    }
    if (!SystemCaptureLane::waitForPending(deadline)) {
        qCWarning(lcApp) << "system-audio capture still stopping at exit after"
                         << exitDrainLimit.count() << "s";
    }
    // A reload of the term list or scene may be reading or logging; no new
    // one starts after this handler.
    if (!UserFileReload::waitForPending(deadline)) {
        qCWarning(lcApp) << "term list or scene still being read at exit after"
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
    ollama_->cancelPull();
    offlineModel_->cancelDownload();
    if (update_->isRunning()) {
        update_->cancelUpdateDownload();
    }
    // An export stops where it is: a summary under way ends without a page
    // (the page without it is not what was asked for); a page already being
    // written still lands, as its writer is waited for at exit.
    exports_->cancelForQuit();
}

void AppState::saveForSessionEnd() {
    // Some desktops ask at mere checkpoints, so the user may be typing: the
    // editor stays open with its text. Should the session end without a
    // quit after all, the draft holds what was typed, with the recognised
    // text kept as the line's original, as a save would leave it. The next
    // autosave brings the draft back to the lines as shown.
    const auto edited = viewingHistory() ? std::nullopt : editing_->applied();
    auto snapshot = edited ? sessionSnapshot(currentSessionID()) : std::nullopt;
    if (snapshot) {
        snapshot->lines[edited->first] = TranscriptMapping::toStored(edited->second);
        SessionStore::scheduleDraftSave(*snapshot);
        assignDraftDirty(true);
    } else {
        saveDraftIfDirty();
    }
    if (!SessionStore::waitForDraftWrites(exitDrainLimit)) {
        qCWarning(lcApp) << "draft writes still pending at the session's end after"
                         << exitDrainLimit.count() << "s";
    }
}

QFuture<void> AppState::runStartupTask() {
    return continueOnMainThread(this, ollama_->refresh(),
                                [this] { return update_->checkForUpdates(false, false); });
}
