#include "ui/panel/ExportControls.h"

#include "app/AppState.h"
#include "app/ExportController.h"

ExportControls ExportControls::of(bool transcriptEmpty, bool termsEmpty, bool viewingHistory, bool exportRunning) {
    // A saved session on screen counts even when it has no lines.
    const bool content = !transcriptEmpty || !termsEmpty || viewingHistory;
    return {.hasExportableContent = content, .exportMenuEnabled = content && !exportRunning};
}

ExportControls ExportControls::of(const AppState& state) {
    return of(state.session()->transcript().isEmpty(), state.session()->terms().isEmpty(),
              state.session()->viewingHistory().has_value(), state.exports()->isRunning());
}
