// The HTML export's summary stage: the real summarizer and cloud client
// against a loopback chat server, skip, cancel, the busy notice and late
// results.
#include "ExportTestSupport.h"
#include "app/ExportController.h"

#include "AppStateTestAccess.h"
#include "support/SessionLogFile.h"

#include "data/HTMLExportSavePanel.h"
#include "llm/VirtualTime.h"
#include "support/QtPrinters.h"

#include <QScopeGuard>

namespace {

// At the cloud client's budget of 4,800 characters two of these lines fill
// a chunk, so six of them form three chunks.
SavedSession threeChunkSession() {
    // Two lines of a little over 2,000 characters stay under the budget at about 4,000, while a
    // third would take the chunk past 6,000.
    return sessionWith(6, 2000);
}

// A scripted model call waits here until the test opens the gate. Held by
// shared pointer in the call, so a call still waiting when a test ends (an
// early failure) finds it alive; tests open it on every way out.
class Gate {
public:
    // Reports its arrival before it blocks, so waitReached proves that the call is in flight. The
    // wait releases the mutex, which lets open and waitReached take it meanwhile. Once the gate is
    // open, later calls run straight through.
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return opened_; });
    }
    // The flag stays set, so a call that arrived before this wait still counts. After ten seconds
    // it returns false, and the test fails instead of hanging.
    bool waitReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return reached_; });
    }
    // May be called twice, by the test and again by its scope guard. The flag changes under the
    // mutex, so a call that is just about to sleep in pass cannot miss the wake-up.
    void open() {
        {
            std::scoped_lock lock(mutex_);
            opened_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // Serves both waits, the test's and the call's; hence notify_all, and a predicate in each wait
    // to sort out whose turn it is.
    std::condition_variable changed_;
    bool reached_ = false;
    bool opened_ = false;
};

TEST_F(ExportTest, ThreeChunkSummaryReportsEveryStepAndWritesTheSummarisedPage) {
    ChatServer server;
    AppState& state = makeWithServer(server);
    // Connected before the export starts, because the first progress text belongs to the expected
    // list.
    recordProgress(state);
    const SavedSession session = threeChunkSession();

    state.exports()->startHTMLExport(session, choice(true, true));
    ASSERT_TRUE(state.exports()->isRunning());
    // The context must be compared while the export runs, since an idle state no longer has one.
    EXPECT_EQ(state.exports()->activeExportContext(),
              (ExportContext{session, choice(true, true), scene}));
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));

    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在准备 AI 结构化总结…"),
                                     QStringLiteral("正在生成总结并校准术语（1/4）…"),
                                     QStringLiteral("正在生成总结并校准术语（2/4）…"),
                                     QStringLiteral("正在生成总结并校准术语（3/4）…"),
                                     QStringLiteral("正在汇总全局摘要（4/4）…"),
                                     QStringLiteral("正在生成 HTML 文件…"),
                                     QStringLiteral("<none>")}));
    EXPECT_EQ(server.requests(), 4);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已导出：page.html"));
    const QJsonObject data = dataBlock(file);
    EXPECT_EQ(data[QStringLiteral("summary")][QStringLiteral("title")].toString(), QStringLiteral("部署周会"));
    EXPECT_EQ(data[QStringLiteral("scene")].toString(), scene);
    EXPECT_EQ(data[QStringLiteral("session")][QStringLiteral("lines")].toArray().size(), 6);
    // An assertion that stops the test here, because front() on an empty list is undefined.
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
    EXPECT_EQ(harness.desktop->opened.front(), QUrl::fromLocalFile(file));
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral("exported HTML: ") + file + QStringLiteral(" (summary=true)")));
}

TEST_F(ExportTest, AnUnavailableModelStillWritesThePageWithItsNote) {
    ChatServer server;
    AppState& state = makeWithServer(server);
    // Clears the key that makeWithServer has set, after the rest of the cloud setup is in place.
    state.backends()->assignDeepSeekKey(
        QString(), AppStateTestAccess::key()); // the cloud client without a key is unavailable

    state.exports()->startHTMLExport(threeChunkSession(), choice(true));
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("LLM 当前不可用，已导出转写时间轴与术语词典 HTML。"));
    const QJsonObject data = dataBlock(file);
    // dataBlock also returns an empty object for a page that was not written, so this check has to
    // hold before the missing summary means anything.
    EXPECT_FALSE(data.isEmpty());
    EXPECT_FALSE(data.contains(QStringLiteral("summary")));
    EXPECT_TRUE(harness.desktop->opened.empty());
}

TEST_F(ExportTest, CancelDuringTheSummaryWritesNothing) {
    ChatServer server;
    // Closed before the export starts; otherwise the first chunk could be answered before the
    // cancel.
    server.close();
    AppState& state = makeWithServer(server);
    state.exports()->startHTMLExport(threeChunkSession(), choice(true, true));
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));
    // The test keeps its own reference, because after the cancel the state is idle and no longer
    // leads to the task.
    const TaskRef running = AppStateTestAccess::exportTask(state);

    state.exports()->cancelHTMLExport();
    // Checked without waiting: the cancel itself clears the export, even though its request is
    // still held by the server.
    EXPECT_TRUE(idle(state));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已取消 HTML 导出。"));
    // The stop reaches the request in flight; the summary task then ends
    // without a word.
    ASSERT_TRUE(waitUntil([&] { return running->isFinished(); }, 10000));
    server.open();
    // The condition is never true, so this lets the whole time pass and gives a stray answer the
    // chance to do harm before the checks.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已取消 HTML 导出。"));
    EXPECT_TRUE(harness.desktop->opened.empty());
    // Still the first chunk's request: the other two chunks and the overview were not asked for.
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ExportTest, SkipWritesThePageWithoutSummaryAndDropsTheLateOne) {
    // A model whose overview call ignores the stop and answers when the test
    // says so, so that a whole summary really does arrive after the skip.
    const auto overview = std::make_shared<Gate>();
    // Also covers a failed assertion, which returns early and would otherwise leave the model call
    // blocked in pass.
    const auto openOnExit = qScopeGuard([&] { overview->open(); });
    harness.llm->onChunk = [](const ScriptedLLMClient::Call&) {
        return ChunkSummaryPayload{.sections = {{QStringLiteral("章"), QStringLiteral("小结"), {}}}};
    };
    // Captures the pointer by value, so the handler shares ownership of the gate.
    harness.llm->onOverview = [overview](const ScriptedLLMClient::Call&) {
        overview->pass();
        return OverviewSummaryPayload{.title = QStringLiteral("迟到的总结"), .overview = QStringLiteral("概览"),
                                      .takeaways = {}};
    };
    AppState& state = harness.make();
    recordProgress(state);

    state.exports()->startHTMLExport(threeChunkSession(), choice(true, true));
    ASSERT_TRUE(overview->waitReached());
    // The call can reach the gate before its progress text has been recorded, so the text is
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return progress.last() == QStringLiteral("正在汇总全局摘要（4/4）…"); }));
    // Taken before the skip, which moves the export on to the plain write while this task is still
    // blocked in the overview.
    const TaskRef summaryTask = AppStateTestAccess::exportTask(state);

    state.exports()->skipSummaryAndExport();
    // These three hold as soon as the skip returns: the task is told to stop, the text moves on to
    // writing and the context is gone, although the model has not answered yet.
    EXPECT_TRUE(summaryTask->isCancelled());
    EXPECT_EQ(state.exports()->exportProgressText(), QStringLiteral("正在生成 HTML 文件…"));
    EXPECT_FALSE(state.exports()->activeExportContext());
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));

    // The plain page is finished by now. From here on the late summary must not add a single
    // progress text.
    const qsizetype progressSeen = progress.size();
    overview->open();
    ASSERT_TRUE(waitUntil([&] { return summaryTask->isFinished(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(progress.size(), progressSeen);
    EXPECT_TRUE(idle(state));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
    // A second write made from the late summary would have opened the page again.
    EXPECT_EQ(harness.desktop->opened.size(), 1u);
}

TEST_F(ExportTest, SkipWhileTheSummarisedPageIsWrittenLeavesThePageWithoutSummary) {
    harness.llm->onChunk = [](const ScriptedLLMClient::Call&) {
        return ChunkSummaryPayload{.sections = {{QStringLiteral("章"), QStringLiteral("小结"), {}}}};
    };
    harness.llm->onOverview = [](const ScriptedLLMClient::Call&) {
        return OverviewSummaryPayload{.title = QStringLiteral("总结"), .overview = QStringLiteral("概览"), .takeaways = {}};
    };
    AppState& state = harness.make();
    // The skip is pressed on the turn after the summarised page was handed
    // to the writer, so that write is already under way.
    QObject::connect(
        state.exports(), &ExportController::exportProgressTextChanged, &state, [&state] {
            // The writing text alone would also fit the plain page. A skip drops the context, so
            // the two together pick out the write that carries the summary.
            if (state.exports()->exportProgressText() == QStringLiteral("正在生成 HTML 文件…") &&
                state.exports()->activeExportContext()) {
                // Queued, so the skip runs after the code that emitted the signal has returned and
                // not in the middle of it.
                QMetaObject::invokeMethod(
                    &state, [&state] { state.exports()->skipSummaryAndExport(); },
                    Qt::QueuedConnection);
            }
        });

    state.exports()->startHTMLExport(threeChunkSession(), choice(true, true));
    // Idle alone does not show that an outcome was reported, so the notice is awaited as well.
    ASSERT_TRUE(waitUntil([&] { return idle(state) && state.session()->notice(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_TRUE(idle(state));
    // Two writes went to the same path, and the plain one has to be what remains, although the
    // summarised one was started first.
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
    EXPECT_EQ(harness.desktop->opened.size(), 1u);
}

TEST_F(ExportTest, TheExplainerHoldsBackWhileTheLocalModelSummarises) {
    const auto chunk = std::make_shared<Gate>();
    const auto openOnExit = qScopeGuard([&] { chunk->open(); });
    harness.llm->onChunk = [chunk](const ScriptedLLMClient::Call&) {
        chunk->pass();
        return ChunkSummaryPayload{.sections = {}};
    };
    AppState& state = harness.make();
    // The hold under test concerns the local model, so the test is meaningless on another backend.
    ASSERT_EQ(state.backends()->backend(), AppState::LLMBackend::Local);
    VirtualTime time;
    auto explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr, time.timing());
    AppStateTestAccess::setExplainer(state, explainer);
    // Runs before the explainer and the virtual time leave scope. Without it the state would still
    // hold the explainer after the clock it was given is gone.
    const auto joinFirst = qScopeGuard([&] {
        AppStateTestAccess::setExplainer(state, nullptr);
        explainer.reset();
    });
    explainer->start();
    // The explainer must be asleep on the virtual clock before the test moves that clock.
    ASSERT_TRUE(time.waitAsleep());

    state.exports()->startHTMLExport(threeChunkSession(), choice(true));
    ASSERT_TRUE(chunk->waitReached());
    explainer->feed(QStringLiteral("我们今天讨论 Kubernetes 的部署"));
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 0) << "held back while the export summarises";

    // The chunk call is still blocked at its gate here, so it is the cancel that lifts the hold,
    // not the model's answer. The one extraction that follows shows that the text fed during the
    // hold was kept.
    state.exports()->cancelHTMLExport();
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
}

TEST_F(ExportTest, SkipWithoutASummaryStageDoesNothing) {
    AppState& state = harness.make();
    state.exports()->startHTMLExport(sessionWith(2, 10), choice(false));
    // With no summary asked for, the export is already writing. The same ID after the skip shows
    // that this export went on and was not replaced by a new one.
    const std::optional<QUuid> writing = state.exports()->activeExportID();
    ASSERT_TRUE(writing);
    state.exports()->skipSummaryAndExport();
    EXPECT_EQ(state.exports()->activeExportID(), writing);
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已导出：page.html"));
}

TEST_F(ExportTest, ASecondExportWhileOneRunsOnlyGetsTheBusyNotice) {
    ChatServer server;
    server.close();
    AppState& state = makeWithServer(server);
    const SavedSession session = threeChunkSession();
    // Puts the session in view, so that exportStructuredHTML has something to export without being
    // given a session.
    state.session()->assignViewingHistory(session, AppStateTestAccess::key());
    harness.saveDialog->answer = HTMLExporter::SavePanelAnswer{QUrl::fromLocalFile(file), true, false};

    state.exports()->exportStructuredHTML();
    // The dialog's answer arrives on a later turn, so the export is not yet running when the call
    // above returns.
    ASSERT_TRUE(waitUntil([&] { return state.exports()->isRunning(); }));
    const std::optional<QUuid> first = state.exports()->activeExportID();
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));
    const std::optional<QString> progressText = state.exports()->exportProgressText();

    // Tries both ways in, through the dialog and directly. Neither may show a dialog, change the
    // ID or touch the progress text of the export that is held at the server.
    state.exports()->exportStructuredHTML();
    state.exports()->startHTMLExport(sessionWith(1, 5), choice(false));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("正在导出结构化 HTML，请稍候或取消当前任务。"));
    EXPECT_EQ(harness.saveDialog->requests.size(), 1u);
    EXPECT_EQ(state.exports()->activeExportID(), first);
    EXPECT_EQ(state.exports()->exportProgressText(), progressText);

    // The refused requests must not have harmed the first export, which now has to finish with its
    // summary.
    server.open();
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已导出：page.html"));
    EXPECT_TRUE(dataBlock(file).contains(QStringLiteral("summary")));
}

} // namespace
