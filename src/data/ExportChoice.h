#pragma once

#include <QUrl>

// The user's answer to the export dialog, handed from the export entry to
// the export task.
namespace HTMLExporter {

struct SaveChoice {
    QUrl url;                      // the file chosen in the dialog
    bool includeAISummary = false; // run the summarizer first and pass its result
    bool openAfterExport = false;  // open the written page in the default browser

    bool operator==(const SaveChoice&) const = default;
};

} // namespace HTMLExporter
