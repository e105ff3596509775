/*
 * Connects the settings and line-editing objects to the session. Each is built with hooks, so it
 * reports what the user changed and the code here decides what follows for the notices, the term
 * lists, the recogniser and the model client. The other methods are steps those hooks lead to:
 * running terms over existing lines, saving edits to the draft or to a stored session, and
 * restarting a capture so that changed settings apply.
 */
#include "app/AppState.h"

#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DesktopPort.h"
#include "app/DomainSettings.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/RetroCorrection.h"
#include "app/TermExplanation.h"
#include "app/TermRewriter.h"
#include "app/TranscriptMapping.h"
#include "audio/ASREngine.h"
#include "data/SessionStore.h"
#include "llm/LLMClient.h"
#include "llm/TermExplainer.h"

std::unique_ptr<DomainSettings> AppState::makeDomainSettings() {
    return std::make_unique<DomainSettings>(
        DomainSettings::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .holdFilesNotice =
                [this](const std::optional<QString>& text) {
                    // The notice is held under its topic until an empty value releases it, so
                    // releasing it does not touch notices held under other topics.
                    if (text) {
                        session_->holdNotice(StandingNotices::Topic::UserFiles, *text);
                    } else {
                        session_->releaseNotice(StandingNotices::Topic::UserFiles);
                    }
                },
            .termsAdopted =
                [this](const QStringList& lines) {
                    // Compiles a short list now and starts a long one on the
                    // worker, whose hotwords then follow when it is ready.
                    (void)compiledUserTerms();
                    // The terms are adopted before the hotwords are pushed, so the push can
                    // already include them.
                    explanation_->adoptUserTerms(lines);
                    explanation_->pushHotwords();
                },
            .correctWith =
                [this](const QStringList& lines) {
                    // The rewrite by terms is begun before the model pass is asked for, so the two
                    // start in that order over the lines already there.
                    reapplyUserTerms(lines);
                    retro_->restart(lines);
                },
            .sceneAdopted = [this](const QString& text) { explanation_->adoptScenePrompt(text); },
            .ending = [this] { return hasHandledTermination_; }},
        this);
}

QFuture<void> AppState::reapplyUserTerms(const QStringList& lines) {
    return termRewriter_->reapply(lines);
}

// The caller shares ownership, so the compiled list it holds stays valid even if a newer one
// becomes current meanwhile.
std::shared_ptr<const CompiledUserTerms> AppState::compiledUserTerms() const {
    return termRewriter_->current();
}

// The transcript is taken right here, so session_ must exist before this is called. The hooks look
// up their members only when they run.
std::unique_ptr<LineEditing> AppState::makeLineEditing() {
    return std::make_unique<LineEditing>(
        session_->transcript(),
        LineEditing::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .persist = [this] { persistEdits(); },
            .sessionOnScreen =
                [this] {
                    // Edits belong to the session whose lines are shown: the stored one during a
                    // review, otherwise the live one.
                    return session_->viewingHistory() ? session_->viewingHistory()->id
                                                      : session_->currentSessionID();
                },
            .reviewing = [this] { return session_->viewingHistory().has_value(); },
            .userTerms = [this] { return domain_->userTerms(); },
            .rememberTermLine =
                [this](const QString& line) { return domain_->addCorrectionLine(line); },
            .copyText =
                [this](const QString& text) {
                    if (env_->desktop) {
                        env_->desktop->copyText(text);
                    }
                }},
        this);
}

// Saves edited lines where they came from. Live lines go to the draft, which must be marked dirty
// first or saveDraftIfDirty() would have no reason to write; reviewed lines go back to their
// stored session.
void AppState::persistEdits() {
    if (!session_->viewingHistory()) {
        session_->assignDraftDirty(true);
        saveDraftIfDirty();
        return;
    }
    // The edit is made on a copy, so a failed save leaves the reviewed session as it was last
    // stored. The edited lines remain in the transcript, and the next save takes them all again.
    SavedSession copy = *session_->viewingHistory();
    copy.lines = TranscriptMapping::storedLines(session_->transcript().lines());
    if (!SessionStore::save(copy)) {
        session_->assignNotice(QStringLiteral("保存历史会话修改失败，请检查磁盘空间或权限。"));
        return;
    }
    // Only after the file is written does the copy become the session under review.
    session_->assignViewingHistory(copy);
    // The list reads the rewritten file again (its title and counts may
    // have changed), and nothing else.
    history_->reload();
}

// Outside Starting and Running there is nothing to restart, as the next start() reads the settings
// anyway.
void AppState::restartCaptureIfRunning() {
    if (session_->phase() != Phase::Starting && session_->phase() != Phase::Running) {
        return;
    }
    // Needed before the start, which would otherwise find the phase Running and return at once.
    stop();
    // A task of its own, so the new session builds its recogniser from the
    // settings as they are when it runs.
    QMetaObject::invokeMethod(
        this, [this] { (void)start(); }, Qt::QueuedConnection);
}

std::unique_ptr<BackendSettings> AppState::makeBackendSettings() {
    return std::make_unique<BackendSettings>(
        BackendSettings::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .asrBackendChosen =
                [this](ASRBackend backend) {
                    // Choosing the local recogniser looks again whether its model is there.
                    // Choosing another one withdraws the prompt to download it, since the model is
                    // no longer needed to start.
                    if (backend == ASRBackend::Local) {
                        offlineModel_->refreshStatus();
                    } else {
                        offlineModel_->setNeedsPrompt(false);
                        // A failed model download no longer stands in the
                        // way: its notice would only mislead.
                        const auto& failure = offlineModel_->asrModelDownloadError();
                        // The texts are compared so that only this failure is dismissed; a notice
                        // about something else stays on screen.
                        if (failure && session_->notice() == failure) {
                            session_->dismissNotice();
                        }
                    }
                },
            .restartCapture = [this] { restartCaptureIfRunning(); },
            .clearLLMTest = [this] { connectionTests_->clearLLMResult(); },
            .clearASRTest = [this] { connectionTests_->clearASRResult(); },
            .rebuildLLMClient = [this] { languageModel_->rebuild(); },
            .checkCloudAvailability = [this] { languageModel_->checkCloudAvailability(); },
            .refreshOllama = [this] { (void)ollama_->refresh(); }},
        this);
}
