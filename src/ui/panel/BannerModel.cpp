/*
 * Turns the state of the session and its neighbouring parts into one snapshot of banner names,
 * texts and flags, and passes the user's answers back to those parts. Change signals joined in the
 * constructor lead to refresh(), which builds a fresh Shown and publishes it; the property getters
 * read that snapshot and never the parts. The actions leave the snapshot alone: they call a part,
 * and the banners follow once that part signals a change. The parts are held weakly, so each use
 * checks that they still exist.
 */
#include "ui/panel/BannerModel.h"

#include "app/BackendSettings.h"
#include "app/ExportController.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/LiveSession.h"
#include "app/OfflineModelController.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/panel/BannerContent.h"
#include "ui/panel/BannerSlots.h"

// Whatever refresh() reads needs its change signal joined here, or a banner stays out of date
// until some other joined signal fires. The window controller has none because only the actions
// use it.
BannerModel::BannerModel(const Parts& parts, QObject* parent)
    : PartFollower(parent), session_(parts.session), live_(parts.live), backends_(parts.backends),
      editing_(parts.editing), offlineModel_(parts.offlineModel), update_(parts.update),
      exports_(parts.exports), windows_(parts.windows) {
    refreshOn(parts.session, &LiveSession::phaseChanged, &LiveSession::needsMicPermissionChanged,
              &LiveSession::noticeChanged, &LiveSession::viewingHistoryChanged,
              &LiveSession::engineStartFailedChanged);
    refreshOn(parts.live, &LiveIntake::recognizerFailureChanged, &LiveIntake::lostSpeechChanged,
              &LiveIntake::lostSpeechReasonChanged);
    refreshOn(parts.backends, &BackendSettings::asrBackendChanged);
    refreshOn(parts.editing, &LineEditing::lastDeletedLineChanged,
              &LineEditing::pendingTermSuggestionChanged);
    refreshOn(parts.offlineModel, &OfflineModelController::localASRModelInstalledChanged,
              &OfflineModelController::runningChanged,
              &OfflineModelController::asrModelDownloadStatusChanged,
              &OfflineModelController::asrModelDownloadProgressChanged,
              &OfflineModelController::needsLocalASRModelPromptChanged,
              &OfflineModelController::asrModelDownloadErrorChanged,
              &OfflineModelController::asrModelDownloadErrorDetailChanged);
    refreshOn(parts.update, &UpdateController::updateStateChanged,
              &UpdateController::dismissedUpdateVersionChanged);
    refreshOn(parts.exports, &ExportController::exportProgressTextChanged);
    // Takes the first snapshot, as no part need ever have signalled; without it the stack would
    // stay empty until the first change. Called from the constructor, the virtual refresh() runs
    // this class's own version.
    refresh();
}

// windows_ is not asked for, since no text depends on it and the actions that need it check it
// themselves. One missing part among the others empties the whole stack, including banners that
// part has no say in.
bool BannerModel::complete() const {
    return session_ && live_ && backends_ && editing_ && offlineModel_ && update_ && exports_;
}

namespace {

// Takes references, so complete() must hold before the call. Optionals are reduced to whether they
// have a value; refresh() reads their texts separately. Lost speech counts as recognizerFailing
// even without a present failure, which matches the cases where recognizerFailureText() returns
// some text.
BannerSlots::Facts factsOf(const LiveSession& session, const LiveIntake& live,
                           const BackendSettings& backends, const LineEditing& editing,
                           const OfflineModelController& model, const UpdateController& update,
                           const ExportController& exports) {
    return {
        .needsScreenPermission = session.phase() == StateEnums::Phase::NeedsPermission,
        .needsMicPermission = session.needsMicPermission(),
        .localEngine = backends.asrBackend() == StateEnums::ASRBackend::Local,
        .localModelInstalled = model.localASRModelInstalled(),
        .modelDownloadRunning = model.isRunning(),
        .updateAnnounced = update.announcedUpdateManifest().has_value(),
        .notice = session.notice().has_value(),
        .deletedLine = editing.lastDeletedLine().has_value(),
        .termSuggestion = editing.pendingTermSuggestion().has_value(),
        .failed = session.phase() == StateEnums::Phase::Failed,
        .recognizerFailing = live.recognizerFailure().has_value() || live.lostSpeech() > 0,
        .viewingHistory = session.viewingHistory().has_value(),
        .exportRunning = exports.exportProgressText().has_value(),
    };
}

} // namespace

// Starts from a default Shown rather than the previous one, so nothing old survives: a notice that
// has gone leaves an empty text, and with a part missing an empty stack is published.
void BannerModel::refresh() {
    Shown next;
    if (complete()) {
        const LiveSession& session = *session_;
        const LiveIntake& live = *live_;
        const OfflineModelController& model = *offlineModel_;
        const auto facts =
            factsOf(session, live, *backends_, *editing_, model, *update_, *exports_);
        for (const BannerSlots::Slot slot : BannerSlots::visible(facts)) {
            next.slotNames << BannerSlots::name(slot);
        }
        // These texts are filled in whether or not the model's slot shows; slotNames alone decides
        // what is visible.
        next.modelDownloading = model.isRunning();
        next.modelStatus = BannerContent::modelDownloadStatus(model.asrModelDownloadStatus());
        next.modelProgress = BannerContent::modelDownloadProgress(model.asrModelDownloadProgress());
        next.modelButtonTitle =
            BannerContent::modelDownloadButtonTitle(model.needsLocalASRModelPrompt());
        next.noticeText = session.notice().value_or(QString());
        // The detail goes with the notice only while the notice is the download error word for
        // word. Another notice in its place drops the detail, and the first test keeps an absent
        // notice from ever having one.
        if (session.notice() && session.notice() == model.asrModelDownloadError()) {
            next.noticeDetail = model.asrModelDownloadErrorDetail();
        }
        // Both the message and the settings offer count only in the Failed phase, so an
        // engineStartFailed() still set in another phase has no effect here.
        const bool failed = session.phase() == StateEnums::Phase::Failed;
        next.errorText = failed ? session.phaseMessage() : QString();
        next.errorOpensSettings = failed && session.engineStartFailed();
        // With 2 pieces lost and no failure the text begins "2 段语音未能识别" and the band can be
        // closed. With a failure present the same count moves into brackets behind the failure's
        // text, and the band cannot be closed.
        next.recognizerFailureText = BannerContent::recognizerFailureText(
            live.recognizerFailure(), live.lostSpeech(), live.lostSpeechReason());
        // News of lost speech stays until read; a failure until it ends.
        next.recognizerNewsDismissable = !live.recognizerFailure() && live.lostSpeech() > 0;
        if (const auto& suggestion = editing_->pendingTermSuggestion()) {
            next.suggestionText =
                BannerContent::termSuggestionText(suggestion->wrongTerm, suggestion->correctedTerm);
        }
        if (const auto& viewed = session.viewingHistory()) {
            next.historyReviewTitle = BannerContent::historyReviewTitle(viewed->displayTitle());
        }
        next.exportProgressText = exports_->exportProgressText().value_or(QString());
        if (const auto manifest = update_->announcedUpdateManifest()) {
            next.updateTitle = BannerContent::updateBandTitle(manifest->version.description());
        }
    }
    publish(shown_, std::move(next));
}

// This text and the three after it depend on no part, so they are static, stay out of Shown and
// are exposed as CONSTANT.
QString BannerModel::screenPermissionMessage() {
    return BannerContent::screenPermissionMessage();
}

QString BannerModel::micPermissionMessage() {
    return BannerContent::micPermissionMessage();
}

QString BannerModel::engineSettingsTitle() {
    return BannerContent::engineSettingsButtonTitle();
}

QString BannerModel::modelPromptText() {
    return BannerContent::modelPromptText();
}

// The request's return value is dropped: the banner follows the session's phase and goes when that
// is no longer NeedsPermission.
void BannerModel::grantScreenRecording() {
    if (session_) {
        (void)session_->requestScreenRecordingPermission();
    }
}

void BannerModel::grantMicrophone() {
    if (session_) {
        session_->requestMicrophoneAccess();
    }
}

void BannerModel::downloadModel() {
    if (offlineModel_) {
        // Hands over the same flag that chose the button's title, so a button promising to start
        // the session passes true.
        offlineModel_->download(offlineModel_->needsLocalASRModelPrompt());
    }
}

void BannerModel::cancelModelDownload() {
    if (offlineModel_) {
        offlineModel_->cancelDownload();
    }
}

// Both parts are checked before either is used, so the engine is not switched when the settings
// cannot be opened. Choosing Remote also takes the model card out of the stack, as the card needs
// the local engine.
void BannerModel::useRemoteEngine() {
    if (backends_ && windows_) {
        backends_->setASRBackend(StateEnums::ASRBackend::Remote);
        windows_->openSettings(StateEnums::SettingsTab::Audio,
                               WindowController::SettingsSection::RemoteEngine);
    }
}

void BannerModel::openEngineSettings() {
    if (windows_) {
        windows_->openSettings(StateEnums::SettingsTab::Audio);
    }
}

void BannerModel::dismissLostSpeech() {
    if (live_) {
        live_->dismissLostSpeech();
    }
}

// Opens the General tab without calling dismissUpdate(), so looking at the update does not count
// as dismissing it.
void BannerModel::viewUpdate() {
    if (windows_) {
        windows_->openSettings(StateEnums::SettingsTab::General);
    }
}

void BannerModel::dismissUpdate() {
    if (update_) {
        update_->dismissUpdate();
    }
}

void BannerModel::dismissNotice() {
    if (session_) {
        session_->dismissNotice();
    }
}

void BannerModel::undoDelete() {
    if (editing_) {
        editing_->undoDelete();
    }
}

// Once no deleted line is left, a term suggestion still pending takes its place in the stack on
// the next refresh.
void BannerModel::dismissUndo() {
    if (editing_) {
        editing_->dismissUndo();
    }
}

void BannerModel::acceptSuggestion() {
    if (editing_) {
        editing_->acceptTermSuggestion();
    }
}

void BannerModel::dismissSuggestion() {
    if (editing_) {
        editing_->dismissTermSuggestion();
    }
}

void BannerModel::closeHistory() {
    if (session_) {
        session_->closeHistory();
    }
}

void BannerModel::skipSummary() {
    if (exports_) {
        exports_->skipSummaryAndExport();
    }
}

void BannerModel::cancelExport() {
    if (exports_) {
        exports_->cancelHTMLExport();
    }
}
