#include "ui/panel/BannerModel.h"
#include "app/BackendSettings.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/OfflineModelController.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/panel/BannerContent.h"
#include "ui/panel/BannerSlots.h"

BannerModel::BannerModel(QObject* parent) : StateFollower(parent) {}

void BannerModel::watch(AppState& state) {
    refreshOn(state.session(), &LiveSession::phaseChanged, &LiveSession::needsMicPermissionChanged,
              &LiveSession::noticeChanged, &LiveSession::viewingHistoryChanged,
              &LiveSession::engineStartFailedChanged);
    refreshOn(state.live(), &LiveIntake::recognizerFailureChanged, &LiveIntake::lostSpeechChanged,
              &LiveIntake::lostSpeechReasonChanged);
    refreshOn(state.backends(), &BackendSettings::asrBackendChanged);
    refreshOn(state.editing(), &LineEditing::lastDeletedLineChanged,
              &LineEditing::pendingTermSuggestionChanged);
    refreshOn(state.offlineModel(), &OfflineModelController::localASRModelInstalledChanged,
              &OfflineModelController::runningChanged,
              &OfflineModelController::asrModelDownloadStatusChanged,
              &OfflineModelController::asrModelDownloadProgressChanged,
              &OfflineModelController::needsLocalASRModelPromptChanged);
    refreshOn(state.update(), &UpdateController::updateStateChanged,
              &UpdateController::dismissedUpdateVersionChanged);
    refreshOn(state.exports(), &ExportController::exportProgressTextChanged);
}

void BannerModel::refresh() {
    Shown next;
    if (state_) {
        const AppState& s = *state_;
        for (const BannerSlots::Slot slot : BannerSlots::visible(BannerSlots::factsOf(s))) {
            next.slotNames << BannerSlots::name(slot);
        }
        const OfflineModelController& model = *s.offlineModel();
        next.modelDownloading = model.isRunning();
        next.modelStatus = BannerContent::modelDownloadStatus(model.asrModelDownloadStatus());
        next.modelProgress = BannerContent::modelDownloadProgress(model.asrModelDownloadProgress());
        next.modelButtonTitle =
            BannerContent::modelDownloadButtonTitle(model.needsLocalASRModelPrompt());
        next.noticeText = s.session()->notice().value_or(QString());
        next.errorText = s.session()->phase() == AppState::Phase::Failed ? s.session()->phaseMessage() : QString();
        next.errorOpensSettings = s.session()->phase() == AppState::Phase::Failed && s.session()->engineStartFailed();
        const LiveIntake& live = *s.live();
        next.recognizerFailureText = BannerContent::recognizerFailureText(
            live.recognizerFailure(), live.lostSpeech(), live.lostSpeechReason());
        // News of lost speech stays until read; a failure until it ends.
        next.recognizerNewsDismissable = !live.recognizerFailure() && live.lostSpeech() > 0;
        if (const auto& suggestion = s.editing()->pendingTermSuggestion()) {
            next.suggestionText = BannerContent::termSuggestionText(suggestion->wrongTerm, suggestion->correctedTerm);
        }
        if (const auto& session = s.session()->viewingHistory()) {
            next.historyReviewTitle = BannerContent::historyReviewTitle(session->displayTitle());
        }
        next.exportProgressText = s.exports()->exportProgressText().value_or(QString());
        if (const auto manifest = s.update()->announcedUpdateManifest()) {
            next.updateTitle = BannerContent::updateBandTitle(manifest->version.description());
        }
    }
    publish(shown_, std::move(next));
}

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

void BannerModel::grantScreenRecording() {
    if (state_) {
        (void)state_->requestScreenRecordingPermission();
    }
}

void BannerModel::grantMicrophone() {
    if (state_) {
        state_->requestMicrophoneAccess();
    }
}

void BannerModel::downloadModel() {
    if (state_) {
        state_->offlineModel()->download(state_->offlineModel()->needsLocalASRModelPrompt());
    }
}

void BannerModel::cancelModelDownload() {
    if (state_) {
        state_->offlineModel()->cancelDownload();
    }
}

void BannerModel::useRemoteEngine() {
    if (state_) {
        state_->backends()->setASRBackend(AppState::ASRBackend::Remote);
        state_->windows()->openSettings(AppState::SettingsTab::Audio,
                                        WindowController::SettingsSection::RemoteEngine);
    }
}

void BannerModel::openEngineSettings() {
    if (state_) {
        state_->windows()->openSettings(AppState::SettingsTab::Audio);
    }
}

void BannerModel::dismissLostSpeech() {
    if (state_) {
        state_->live()->dismissLostSpeech();
    }
}

void BannerModel::viewUpdate() {
    if (state_) {
        state_->windows()->openSettings(AppState::SettingsTab::General);
    }
}

void BannerModel::dismissUpdate() {
    if (state_) {
        state_->update()->dismissUpdate();
    }
}

void BannerModel::dismissNotice() {
    if (state_) {
        state_->session()->dismissNotice();
    }
}

void BannerModel::undoDelete() {
    if (state_) {
        state_->editing()->undoDelete();
    }
}

void BannerModel::dismissUndo() {
    if (state_) {
        state_->editing()->dismissUndo();
    }
}

void BannerModel::acceptSuggestion() {
    if (state_) {
        state_->editing()->acceptTermSuggestion();
    }
}

void BannerModel::dismissSuggestion() {
    if (state_) {
        state_->editing()->dismissTermSuggestion();
    }
}

void BannerModel::closeHistory() {
    if (state_) {
        state_->closeHistory();
    }
}

void BannerModel::skipSummary() {
    if (state_) {
        state_->exports()->skipSummaryAndExport();
    }
}

void BannerModel::cancelExport() {
    if (state_) {
        state_->exports()->cancelHTMLExport();
    }
}
