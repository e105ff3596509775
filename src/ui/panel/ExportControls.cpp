/*
 * Works out from the session's content and the export's state whether there is something to export
 * and whether the menu can be used, with the rule itself kept on plain booleans.
 */
#include "ui/panel/ExportControls.h"

#include "app/ExportController.h"
#include "app/LiveSession.h"

ExportControls ExportControls::of(bool transcriptEmpty, bool termsEmpty, bool viewingHistory,
                                  bool exportRunning) {
    // A saved session on screen counts even when it has no lines.
    const bool content = !transcriptEmpty || !termsEmpty || viewingHistory;
    // A running export turns off the menu only; hasExportableContent stays true. Without content
    // both are false.
    return {.hasExportableContent = content, .exportMenuEnabled = content && !exportRunning};
}

ExportControls ExportControls::of(const LiveSession& session, const ExportController& exports) {
    return of(session.transcript().isEmpty(), session.terms().isEmpty(),
              session.viewingHistory().has_value(), exports.isRunning());
}
