#include "ui/panel/BannerSlots.h"
#include "app/BackendSettings.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/OfflineModelController.h"
#include "app/UpdateController.h"

namespace BannerSlots {

Facts factsOf(const AppState& state) {
    return {
        .needsScreenPermission = state.session()->phase() == AppState::Phase::NeedsPermission,
        .needsMicPermission = state.session()->needsMicPermission(),
        .localEngine = state.backends()->asrBackend() == AppState::ASRBackend::Local,
        .localModelInstalled = state.offlineModel()->localASRModelInstalled(),
        .modelDownloadRunning = state.offlineModel()->isRunning(),
        .updateAnnounced = state.update()->announcedUpdateManifest().has_value(),
        .notice = state.session()->notice().has_value(),
        .deletedLine = state.editing()->lastDeletedLine().has_value(),
        .termSuggestion = state.editing()->pendingTermSuggestion().has_value(),
        .failed = state.session()->phase() == AppState::Phase::Failed,
        .recognizerFailing =
            state.live()->recognizerFailure().has_value() || state.live()->lostSpeech() > 0,
        .viewingHistory = state.session()->viewingHistory().has_value(),
        .exportRunning = state.exports()->exportProgressText().has_value(),
    };
}

std::vector<Slot> visible(const Facts& facts) {
    std::vector<Slot> stack;
    const auto add = [&stack](bool shown, Slot slot) {
        if (shown) {
            stack.push_back(slot);
        }
    };
    add(facts.needsScreenPermission, Slot::ScreenPermission);
    add(facts.needsMicPermission, Slot::MicPermission);
    // With the remote engine the model is not needed, installed or not.
    add(facts.localEngine && (!facts.localModelInstalled || facts.modelDownloadRunning), Slot::LocalModel);
    add(facts.updateAnnounced, Slot::Update);
    add(facts.notice, Slot::Notice);
    add(facts.deletedLine, Slot::UndoDelete);
    add(!facts.deletedLine && facts.termSuggestion, Slot::TermSuggestion);
    add(facts.failed, Slot::Error);
    // The same kind of news as the error band, for a session that runs.
    add(facts.recognizerFailing, Slot::RecognizerFailure);
    add(facts.viewingHistory, Slot::HistoryReview);
    add(facts.exportRunning, Slot::ExportProgress);
    return stack;
}

QString name(Slot slot) {
    switch (slot) {
    case Slot::ScreenPermission:
        return QStringLiteral("screenPermission");
    case Slot::MicPermission:
        return QStringLiteral("micPermission");
    case Slot::LocalModel:
        return QStringLiteral("localModel");
    case Slot::Update:
        return QStringLiteral("update");
    case Slot::Notice:
        return QStringLiteral("notice");
    case Slot::UndoDelete:
        return QStringLiteral("undoDelete");
    case Slot::TermSuggestion:
        return QStringLiteral("termSuggestion");
    case Slot::Error:
        return QStringLiteral("error");
    case Slot::RecognizerFailure:
        return QStringLiteral("recognizerFailure");
    case Slot::HistoryReview:
        return QStringLiteral("historyReview");
    case Slot::ExportProgress:
        return QStringLiteral("exportProgress");
    }
    return {};
}

} // namespace BannerSlots
