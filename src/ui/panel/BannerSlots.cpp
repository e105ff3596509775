/*
 * Decides from a set of booleans which banners stand in the stack, and gives each slot the string
 * the views know it by. It keeps no state, so equal facts give an equal stack, and the caller asks
 * again whenever a fact changes.
 */
#include "ui/panel/BannerSlots.h"

namespace BannerSlots {

// The order of the add() calls is the order on screen. With localEngine, notice and exportRunning
// true and the rest false, the result is LocalModel, Notice, ExportProgress. A running download
// keeps the model card up even when a model is already installed.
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
    add(facts.localEngine && (!facts.localModelInstalled || facts.modelDownloadRunning),
        Slot::LocalModel);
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

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new Slot without a name.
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
    // Reached only by a value that is none of the enumerators, as the switch returns for each of
    // them.
    return {};
}

} // namespace BannerSlots
