#pragma once

class ExportController;
class LiveSession;

// The toolbar's new-session button and the footer's export menu: both need a
// session with something in it (lines, cards, or a saved session on
// screen), and the export menu dims while an export runs.
struct ExportControls {
    bool hasExportableContent = false;
    bool exportMenuEnabled = false;

    static ExportControls of(bool transcriptEmpty, bool termsEmpty, bool viewingHistory,
                             bool exportRunning);
    static ExportControls of(const LiveSession& session, const ExportController& exports);

    bool operator==(const ExportControls&) const = default;
};
