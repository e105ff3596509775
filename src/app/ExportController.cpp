/*
 * Turns a session into Markdown on the clipboard or into an HTML file the user picks, with
 * rendering and summarising on worker threads and the outcome handled back on the main thread. An
 * HTML export goes from the save dialog to startHTMLExport, through the summarizer when asked for,
 * and ends in renderAndSaveHTML. activeExportID_ names the export whose results still count: its
 * callbacks compare the id they captured and drop out on a mismatch, so changing or clearing that
 * id is what retires an export. task_ holds the job to cancel, and clearActive resets both
 * together with the progress text and the context.
 */
#include "app/ExportController.h"

#include "app/AppEnvironment.h"
#include "app/DesktopPort.h"
#include "app/MainThreadPost.h"
#include "app/SaveDialogPort.h"
#include "data/AtomicFile.h"
#include "data/HTMLExportSavePanel.h"
#include "data/HTMLExporter.h"
#include "data/SessionLog.h"
#include "data/SessionMarkdown.h"
#include "llm/LLMClient.h"
#include "llm/SessionSummarizer.h"
#include "platform/LongJobs.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

Q_LOGGING_CATEGORY(lcExport, "quillmere.app.export")

const QString busyNotice = QStringLiteral("正在导出结构化 HTML，请稍候或取消当前任务。");
const QString preparingText = QStringLiteral("正在准备 AI 结构化总结…");
const QString writingText = QStringLiteral("正在生成 HTML 文件…");
const QString summaryUnavailableNote =
    QStringLiteral("LLM 当前不可用，已导出转写时间轴与术语词典 HTML。");
const QString skippedNote = QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。");

// Exports are rendered (and pages written) one at a time, in the order they
// were asked for. When a skip writes the page again while the summarised page
// is still being written, the later write lands last, so the file on disk is
// the page the notice speaks of; and of two quick Markdown copies the later
// one ends up on the clipboard.
QThreadPool& exportRenderer() {
    struct SerialPool final : QThreadPool {
        SerialPool() { setMaxThreadCount(1); }
    };
    // Built on first use and then shared by Markdown copies and HTML pages, so both wait in the
    // same queue.
    static SerialPool pool;
    return pool;
}

// The task ends with its page's write however that ends: written, dropped
// as no longer the active export, or cancelled because the controller went.
void finishWhenEnded(const TaskRef& task, QFuture<void> written) {
    // The lambda keeps a TaskRef of its own, because clearActive has normally dropped the
    // controller's by the time the write ends.
    whenEndedOnMainThread(std::move(written), [task] { task->finish(); });
}

} // namespace

ExportController::ExportController(AppEnvironment& environment, Hooks hooks, QObject* parent)
    : QObject(parent), env_(environment), hooks_(std::move(hooks)) {}

ExportController::~ExportController() {
    // Nothing is left to take the summary.
    if (task_) {
        task_->cancel();
    }
}

// Once the id is empty it matches no captured export id, so late callbacks fall out at their
// checks. A caller that still needs the context copies it first, as skipSummaryAndExport does.
void ExportController::clearActive() {
    setTask(nullptr);
    activeExportID_.reset();
    assignExportProgressText(std::nullopt);
    activeContext_.reset();
}

// The given session, else the history session on screen, else the live one.
std::optional<SavedSession>
ExportController::sessionInView(const std::optional<SavedSession>& given) const {
    return given ? given : hooks_.sessionOnScreen();
}

// Leaves task_ alone, so a copy can be asked for during an HTML export; it only waits behind a
// page that is already in the renderer's queue.
void ExportController::copyMarkdownToClipboard(const std::optional<SavedSession>& session) {
    if (!session) {
        // Comes before sessionInView, which returns the session by value: an edit committed later
        // would be missing from that copy.
        hooks_.commitOpenEdit();
    }
    const std::optional<SavedSession> target = sessionInView(session);
    if (!target) {
        return;
    }
    // A long session takes a few frames to render, so that happens on the
    // worker; the clipboard itself belongs to the main thread.
    const auto rendered =
        QtConcurrent::run(&exportRenderer(), [session = *target, scene = hooks_.scenePrompt()] {
            return renderSessionMarkdown(session, std::nullopt, scene);
        });
    continueOnMainThread(this, rendered, [this](const QString& markdown) {
        if (env_.desktop) {
            env_.desktop->copyText(markdown);
        }
        hooks_.setNotice(
            QStringLiteral("已复制 Markdown 到剪贴板，可直接粘贴至飞书 / Notion / Obsidian。"));
    });
}

// Only gets as far as showing the dialog; the export itself begins in startHTMLExport when the
// answer arrives.
void ExportController::exportStructuredHTML(const std::optional<SavedSession>& session) {
    if (!session) {
        hooks_.commitOpenEdit();
    }
    if (task_) {
        hooks_.setNotice(busyNotice);
        return;
    }
    // The dialog does not block the main thread, so a second request can
    // arrive while it shows; the open dialog already answers it.
    if (dialogOpen_) {
        return;
    }
    const std::optional<SavedSession> target = sessionInView(session);
    if (!target) {
        return;
    }
    if (!env_.saveDialog) {
        qCWarning(lcExport) << "no save dialog to ask for the export's file";
        return;
    }
    const HTMLExporter::SavePanelRequest request =
        HTMLExporter::savePanelRequest(*target, hooks_.llmReady());
    // Set before present, so that an answer delivered from within that call still finds the flag
    // and clears it. Set afterwards, it would stay true and block later requests.
    dialogOpen_ = true;
    // The dialog may outlast the controller; the QPointer turns null then and the answer is
    // ignored.
    QPointer<ExportController> self(this);
    // The session is captured by value, so the export holds what was in view when the dialog
    // opened, even if another session is shown meanwhile.
    env_.saveDialog->present(request, [self, request, target = *target](
                                          std::optional<HTMLExporter::SavePanelAnswer> answer) {
        if (!self) {
            return;
        }
        // Cleared before the answer is judged, so a refused or empty answer also lets the next
        // request open a dialog.
        self->dialogOpen_ = false;
        const std::optional<HTMLExporter::SaveChoice> choice =
            HTMLExporter::acceptSavePanelAnswer(request, answer);
        if (choice) {
            self->startHTMLExport(target, *choice);
        }
    });
}

void ExportController::startHTMLExport(const std::optional<SavedSession>& session,
                                       const HTMLExporter::SaveChoice& choice) {
    // Checked again because the dialog does not block: another call may have started an export
    // since exportStructuredHTML looked.
    if (task_) {
        return;
    }
    const std::optional<SavedSession> target = sessionInView(session);
    if (!target) {
        return;
    }
    // Reloading goes first, so that the scene and terms read next match the files as they are now.
    // Both are then fixed for the whole export.
    hooks_.reloadUserFiles();
    const QString scene = hooks_.scenePrompt();
    const QStringList terms = hooks_.userTerms();
    hooks_.setNotice(std::nullopt);
    // A session without lines has nothing to summarise and goes straight to the page, even when a
    // summary was asked for.
    if (!choice.includeAISummary || target->lines.isEmpty()) {
        writeHTMLExport(*target, std::nullopt, scene, choice, std::nullopt);
        return;
    }

    // The job's lambda shares ownership, which keeps the client alive while the summary runs.
    const std::shared_ptr<const LLMClient> client = hooks_.makeLLMClient();
    const QUuid exportID = QUuid::createUuid();
    activeExportID_ = exportID;
    // This is what skipSummaryAndExport works from. The direct path above leaves it empty, so a
    // skip does nothing there.
    activeContext_ = ExportContext{*target, choice, scene};
    assignExportProgressText(preparingText);
    const TaskRef task = TaskHandle::make();
    setTask(task);

    // Reports come from the summarizing thread.
    const QPointer<ExportController> weak(this);
    // The id travels with each report, so that one still queued after a skip or cancel is
    // recognised as stale in reportSummaryProgress.
    SessionSummarizer::Progress progress = [weak, exportID](int done, int total) {
        postToMainThread(weak, [exportID, done, total](ExportController& exports) {
            exports.reportSummaryProgress(done, total, exportID);
        });
    };
    // The job works on its own copies; the stop token is its link back to task_->cancel().
    const auto summarized = LongJobs::run(
        [session = *target, terms, scene, client, progress, stop = task->stopToken()] {
            return SessionSummarizer::summarize(session, terms, scene, *client, progress, stop);
        });
    continueOnMainThread(
        this, summarized,
        [this, task, exportID, session = *target, scene,
         choice](std::expected<std::optional<SessionSummary>, SessionSummarizer::Error> result) {
            // The summarizer absorbs every failure but a cancellation, which only
            // skip and cancel cause, and they have already cleared the state.
            if (task->isCancelled() || !result || activeExportID_ != exportID) {
                // No write follows on this path, so the job is finished here; otherwise
                // finishWhenEnded sees to it.
                task->finish();
                return;
            }
            assignExportProgressText(writingText);
            // A result that holds no summary still yields a page, and this note then replaces the
            // usual notice with the file name.
            const std::optional<QString> note =
                *result ? std::nullopt : std::optional<QString>(summaryUnavailableNote);
            // Job and id carry over from summary to write, so a skip or cancel during the write
            // retires its outcome as well.
            finishWhenEnded(task,
                            renderAndSaveHTML(session, *result, scene, choice, exportID, note));
        });
}

void ExportController::reportSummaryProgress(int done, int total, const QUuid& exportID) {
    if (activeExportID_ != exportID) {
        return;
    }
    // The last step is the overall digest. With a total of 4, done values 0 to 2 show 1/4 to 3/4,
    // and done 3 moves on to the digest text.
    if (done < total - 1) {
        assignExportProgressText(
            QStringLiteral("正在生成总结并校准术语（%1/%2）…").arg(done + 1).arg(total));
    } else {
        // The text holds %1 twice and one arg fills both places, giving 4/4 for a total of 4.
        assignExportProgressText(QStringLiteral("正在汇总全局摘要（%1/%1）…").arg(total));
    }
}

// Does not look at task_ itself: startHTMLExport has checked it, and skipSummaryAndExport has
// cancelled and cleared it. The fresh id keeps callbacks of a skipped export from matching this
// one.
void ExportController::writeHTMLExport(const SavedSession& session,
                                       const std::optional<SessionSummary>& summary,
                                       const QString& scene, const HTMLExporter::SaveChoice& choice,
                                       const std::optional<QString>& note) {
    const QUuid exportID = QUuid::createUuid();
    activeExportID_ = exportID;
    assignExportProgressText(writingText);
    const TaskRef task = TaskHandle::make();
    setTask(task);
    finishWhenEnded(task, renderAndSaveHTML(session, summary, scene, choice, exportID, note));
}

QFuture<void> ExportController::renderAndSaveHTML(const SavedSession& session,
                                                  const std::optional<SessionSummary>& summary,
                                                  const QString& scene,
                                                  const HTMLExporter::SaveChoice& choice,
                                                  const std::optional<QUuid>& exportID,
                                                  const std::optional<QString>& note) {
    const QString path = choice.url.toLocalFile();
    const auto written = QtConcurrent::run(&exportRenderer(), [session, summary, scene, path] {
        return AtomicFile::write(path, HTMLExporter::renderHTMLUtf8(session, summary, scene),
                                 AtomicFile::Access::UserDocument);
    });
    return continueOnMainThread(
        this, written,
        [this, summary, choice, exportID, note, path](std::optional<QString> failure) {
            // The export was skipped, cancelled or replaced meanwhile. The state may belong to a
            // newer export by now, so nothing is cleared or reported.
            if (activeExportID_ != exportID) {
                return;
            }
            // Cleared on failure and success alike, so that a new export can start either way.
            clearActive();
            if (failure) {
                sessionLog(QStringLiteral("export HTML failed: ") + *failure);
                hooks_.setNotice(QStringLiteral("导出 HTML 失败：") + *failure);
                return;
            }
            sessionLog(QStringLiteral("exported HTML: %1 (summary=%2)")
                           .arg(path, summary ? QStringLiteral("true") : QStringLiteral("false")));
            hooks_.setNotice(note ? *note
                                  : QStringLiteral("已导出：") + QFileInfo(path).fileName());
            if (choice.openAfterExport && env_.desktop) {
                env_.desktop->open(QUrl::fromLocalFile(path));
            }
        });
}

void ExportController::skipSummaryAndExport() {
    // A copy, since clearActive resets the member while its session, scene and choice are still
    // needed.
    const std::optional<ExportContext> context = activeContext_;
    if (!context) {
        return;
    }
    if (task_) {
        task_->cancel();
    }
    clearActive();
    writeHTMLExport(context->session, std::nullopt, context->scene, context->choice, skippedNote);
}

void ExportController::cancelHTMLExport() {
    if (!task_) {
        return;
    }
    // Cancelling comes before clearActive, which drops task_. A write already handed to the
    // renderer does not listen to the token: it runs on, and only its outcome is ignored.
    task_->cancel();
    clearActive();
    hooks_.setNotice(QStringLiteral("已取消 HTML 导出。"));
}

void ExportController::cancelForQuit() {
    if (task_) {
        task_->cancel();
        clearActive();
    }
}
