#pragma once

#include "data/ExportChoice.h"
#include "data/SavedSession.h"

#include <QString>
#include <QUrl>

#include <optional>

// The logic of the export dialog: what it proposes and how the answer
// becomes a SaveChoice and the two remembered choices. The dialog itself is
// a view that implements SavePanel.
namespace HTMLExporter {

inline constexpr const char* includeAISummaryKey = "exportIncludeAISummary";
inline constexpr const char* openInBrowserKey = "exportOpenInBrowser";

// What the dialog shows.
struct SavePanelRequest {
    QString title;
    QString confirmLabel;
    QString proposedFileName;
    QString summaryLabel;
    bool summaryEnabled = false;
    bool summaryChecked = false;
    // The box is off only because no AI answers now: the remembered choice
    // stays for when one does.
    bool keepSummaryChoice = false;
    QString openLabel;
    bool openChecked = false;

    bool operator==(const SavePanelRequest&) const = default;
};

// What the user confirmed: the chosen file (empty when none resulted) and
// the two boxes as they were left.
struct SavePanelAnswer {
    QUrl url;
    bool summaryChecked = false;
    bool openChecked = false;
};

// Implemented by the view: brings the application to the front, runs the
// modal save dialog (HTML files only, folder creation allowed, extension
// shown) and returns the answer, or none when the user cancelled.
class SavePanel {
public:
    virtual ~SavePanel() = default;
    virtual std::optional<SavePanelAnswer> run(const SavePanelRequest& request) = 0;
};

// A remembered choice: true when absent or not a boolean.
bool exportPreference(const char* key);

// The dialog's content for a session, from the remembered choices. Without
// an AI ready to answer (`aiReady` false) the summary box is unticked and
// disabled: ticking it could only lead to a page without a summary.
SavePanelRequest savePanelRequest(const SavedSession& session, bool aiReady);

// Runs the dialog. On confirmation with a file the two choices are
// remembered and returned; the summary is chosen only when its box was
// enabled and ticked, so never for a session without lines. Cancelling (or
// confirming without a file) returns none and remembers nothing.
std::optional<SaveChoice> presentSavePanel(const SavedSession& session, bool aiReady,
                                           SavePanel& panel);

// The same outcome for a dialog that answers later: `answer` is what the
// dialog shown with `request` returned (none when cancelled).
std::optional<SaveChoice> acceptSavePanelAnswer(const SavePanelRequest& request,
                                                const std::optional<SavePanelAnswer>& answer);

} // namespace HTMLExporter
