#pragma once

#include <QString>

#include <vector>

// The stack of banners between the panel's header and its transcript: which
// of them show, always in this order. Several can show at once; the undo
// offer and the term suggestion share one slot, and a pending deletion hides
// the suggestion until the undo offer is gone.
namespace BannerSlots {

enum class Slot {
    ScreenPermission,  // system audio may not be recorded
    MicPermission,     // a start failed for want of the microphone
    LocalModel,        // the offline model's download prompt or progress
    Update,            // a newly found version, unless dismissed
    Notice,            // one sentence for the user
    UndoDelete,        // a deleted line can be brought back
    TermSuggestion,    // a manual edit suggests a term correction
    Error,             // the session failed to start or its capture failed
    RecognizerFailure, // the running session's recogniser keeps failing
    HistoryReview,     // a saved session is shown read-only
    ExportProgress,    // an export is running
};

// What the slots are decided from, read from the parts each time.
struct Facts {
    bool needsScreenPermission = false;
    bool needsMicPermission = false;
    bool localEngine = false;
    bool localModelInstalled = false;
    bool modelDownloadRunning = false;
    bool updateAnnounced = false;
    bool notice = false;
    bool deletedLine = false;
    bool termSuggestion = false;
    bool failed = false;
    bool recognizerFailing = false;
    bool viewingHistory = false;
    bool exportRunning = false;
};

std::vector<Slot> visible(const Facts& facts);

// The slot's name as the views know it ("screenPermission", "notice", ...).
QString name(Slot slot);

} // namespace BannerSlots
