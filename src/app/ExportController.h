#pragma once

#include "app/StateField.h"
#include "app/TaskHandle.h"
#include "app/TranscriptTypes.h"
#include "data/SessionSummary.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

struct AppEnvironment;
class LLMClient;

// Turning a session into a record: Markdown on the clipboard, and the HTML
// page through the save dialog, with the AI summary when asked for (its
// progress, skip and cancel). One HTML export at a time. Owned by the
// application state; main thread only.
class ExportController final : public QObject {
    Q_OBJECT
    // What the running HTML export is doing; absent when none runs.
    QM_READONLY_OPTIONAL_PROPERTY(QString, exportProgressText, ExportProgressText)
    // An HTML export holds its job (summarising or writing the page).
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    // What an export needs of the rest of the program.
    struct Hooks {
        // The notice band; none clears it.
        std::function<void(const std::optional<QString>&)> setNotice;
        // A line open in the editor is saved first: the record holds what
        // the user sees.
        std::function<void()> commitOpenEdit;
        // The session on screen: the history session viewed, else the live one.
        std::function<std::optional<SavedSession>()> sessionOnScreen;
        // The term list and the scene, read again from their files first.
        std::function<void()> reloadUserFiles;
        std::function<QStringList()> userTerms;
        std::function<QString()> scenePrompt;
        // A language-model client for the summary, and whether one is ready.
        std::function<std::shared_ptr<const LLMClient>()> makeLLMClient;
        std::function<bool()> llmReady;
    };

    // `environment` outlives the controller.
    ExportController(AppEnvironment& environment, Hooks hooks, QObject* parent = nullptr);
    ~ExportController() override;

    bool isRunning() const { return task_ != nullptr; }
    Q_SIGNAL void runningChanged();
    // Whether the running export is still summarising or writing.
    bool isWorking() const { return task_ && !task_->isFinished(); }
    const std::optional<QUuid>& activeExportID() const { return activeExportID_; }
    const std::optional<ExportContext>& activeExportContext() const { return activeContext_; }

    // Without a session, the one on screen (an open edit is saved first).
    void copyMarkdownToClipboard(const std::optional<SavedSession>& session = std::nullopt);
    void exportStructuredHTML(const std::optional<SavedSession>& session = std::nullopt);
    // The dialog's answer: summarises (when asked and there are lines), then
    // writes the page.
    void startHTMLExport(const std::optional<SavedSession>& session,
                         const HTMLExporter::SaveChoice& choice);
    void writeHTMLExport(const SavedSession& session, const std::optional<SessionSummary>& summary,
                         const QString& scene, const HTMLExporter::SaveChoice& choice,
                         const std::optional<QString>& note);
    Q_INVOKABLE void skipSummaryAndExport();
    Q_INVOKABLE void cancelHTMLExport();
    // The program ends: a summary under way ends without a page and nothing
    // is said; a page already being written still lands.
    void cancelForQuit();
    // Renders and writes the page on a worker; the outcome is taken only
    // while `exportID` is still the active export.
    QFuture<void> renderAndSaveHTML(const SavedSession& session,
                                    const std::optional<SessionSummary>& summary,
                                    const QString& scene, const HTMLExporter::SaveChoice& choice,
                                    const std::optional<QUuid>& exportID,
                                    const std::optional<QString>& note);
    // A summarizer progress report, back on the main thread.
    void reportSummaryProgress(int done, int total, const QUuid& exportID);

private:
    friend class AppStateTestAccess;

    std::optional<SavedSession> sessionInView(const std::optional<SavedSession>& given) const;
    // Every change of the job handle goes through here, so that `running`
    // follows it.
    void setTask(TaskRef task) { assignTask(*this, task_, std::move(task)); }
    // Forgets the running export: its job, its id, its progress and context.
    void clearActive();

    AppEnvironment& env_;
    const Hooks hooks_;
    TaskRef task_;
    std::optional<QUuid> activeExportID_;
    std::optional<ExportContext> activeContext_;
    // The save dialog is showing; its answer is still to come.
    bool dialogOpen_ = false;
};
