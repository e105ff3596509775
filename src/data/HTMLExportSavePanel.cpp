#include "data/HTMLExportSavePanel.h"
#include "data/HTMLExporter.h"
#include "data/Preferences.h"

#include <QVariant>

namespace HTMLExporter {

bool exportPreference(const char* key) {
    const QVariant value = Preferences::value(QString::fromLatin1(key));
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The settings file hands a stored boolean back as its text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return true;
}

SavePanelRequest savePanelRequest(const SavedSession& session, bool aiReady) {
    const bool hasLines = !session.lines.isEmpty();
    const bool offered = hasLines && aiReady;
    return SavePanelRequest{
        .title = QStringLiteral("导出结构化 HTML"),
        .confirmLabel = QStringLiteral("导出"),
        .proposedFileName = defaultFileName(session.date),
        .summaryLabel = QStringLiteral("使用 AI 生成结构化总结，并对照术语解释校准转写错词"),
        .summaryEnabled = offered,
        .summaryChecked = offered && exportPreference(includeAISummaryKey),
        .keepSummaryChoice = hasLines && !aiReady,
        .openLabel = QStringLiteral("导出完成后在默认浏览器中打开"),
        .openChecked = exportPreference(openInBrowserKey),
    };
}

std::optional<SaveChoice> presentSavePanel(const SavedSession& session, bool aiReady,
                                           SavePanel& panel) {
    const SavePanelRequest request = savePanelRequest(session, aiReady);
    return acceptSavePanelAnswer(request, panel.run(request));
}

std::optional<SaveChoice> acceptSavePanelAnswer(const SavePanelRequest& request,
                                                const std::optional<SavePanelAnswer>& answer) {
    if (!answer || answer->url.isEmpty()) {
        return std::nullopt;
    }
    const bool includeSummary = request.summaryEnabled && answer->summaryChecked;
    if (!request.keepSummaryChoice) {
        Preferences::setValue(QString::fromLatin1(includeAISummaryKey), includeSummary);
    }
    Preferences::setValue(QString::fromLatin1(openInBrowserKey), answer->openChecked);
    return SaveChoice{answer->url, includeSummary, answer->openChecked};
}

} // namespace HTMLExporter
