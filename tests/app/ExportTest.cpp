// The HTML export end to end: the save dialog, the summary stage with the
// real summarizer and cloud client against a loopback chat server, skip,
// cancel, the busy notice, late results, and the page written to disk.
#include "AppHarness.h"
#include "support/SessionLogFile.h"
#include "AppStateTestAccess.h"

#include "data/DataFolder.h"
#include "data/HTMLExportSavePanel.h"
#include "data/HTMLExporter.h"
#include "data/Preferences.h"
#include "data/ScenePrompt.h"
#include "llm/DeepSeekClient.h"
#include "llm/VirtualTime.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// A fixed date keeps the line times and everything derived from them the same on every run.
const QDateTime start(QDate(2026, 3, 14), QTime(9, 30));
const QString scene = QStringLiteral("模型部署");

// Builds a session with numbered lines, one second apart, and numbered cards. A card is included
// by default, so sessionWith(0, 0) has no lines but still has one card. Each call draws a new ID,
// so two sessions built with the same numbers are not equal.
SavedSession sessionWith(int lines, int charactersPerLine, int terms = 1) {
    SavedSession session{.id = QUuid::createUuid(), .date = start};
    session.language = QStringLiteral("auto");
    session.source = QStringLiteral("系统音频");
    for (int i = 0; i < lines; ++i) {
        // The line's number comes before the filler: for i = 0 and 10 characters the text is 第0句
        // followed by ten 字, 13 characters in all.
        session.lines.append({.text = QStringLiteral("第%1句").arg(i) + QString(charactersPerLine, u'字'),
                              .date = start.addSecs(i)});
    }
    for (int i = 0; i < terms; ++i) {
        session.terms.append({QStringLiteral("RAG%1").arg(i), QStringLiteral("Retrieval-Augmented Generation"),
                              QStringLiteral("检索增强生成")});
    }
    return session;
}

// At the cloud client's budget of 4,800 characters two of these lines fill
// a chunk, so six of them form three chunks.
SavedSession threeChunkSession() {
    // Each line has 2,003 characters. Two make 4,006, and a third would bring the chunk to 6,009,
    // over the budget.
    return sessionWith(6, 2000);
}

// The page's embedded data, or an empty object when the file is missing or
// the block cannot be found.
QJsonObject dataBlock(const QString& path) {
    // Cuts out the text between the opening tag and the closing one and parses it. Text that is
    // not a JSON object also ends as an empty object, so an empty result means that there is no
    // usable data block, whatever the reason.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString page = QString::fromUtf8(file.readAll());
    const QString open = QStringLiteral("<script id=\"quillmere-data\" type=\"application/json\">\n");
    const qsizetype from = page.indexOf(open);
    if (from < 0) {
        return {};
    }
    // The tag's text includes its line break, so the JSON starts directly after it.
    const qsizetype begin = from + open.size();
    const QString json = page.mid(begin, page.indexOf(QStringLiteral("\n  </script>"), begin) - begin);
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// A scripted model call waits here until the test opens the gate. Held by
// shared pointer in the call, so a call still waiting when a test ends (an
// early failure) finds it alive; tests open it on every way out.
class Gate {
public:
    // Called on the model's side. It sets reached_ before it blocks, so a test that saw
    // waitReached succeed knows the call cannot return until open. Nothing sets opened_ back, so a
    // gate holds calls only until its first opening.
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        // The wait gives up the mutex while it sleeps; otherwise neither waitReached nor open
        // could get in.
        changed_.wait(lock, [this] { return opened_; });
    }
    // Called on the test's side. It returns true at once if the call came earlier, and false after
    // ten seconds without one, which the test turns into a failure.
    bool waitReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return reached_; });
    }
    // Opening an open gate changes nothing, so a test can open it in its course and leave a scope
    // guard to do it again on the way out.
    void open() {
        {
            // The lock closes the gap between a waiting call's look at opened_ and its falling
            // asleep, in which a notification would be lost.
            std::scoped_lock lock(mutex_);
            opened_ = true;
        }
        changed_.notify_all();
    }

private:
    // Guards both flags, which the model call and the test touch from different threads.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool opened_ = false;
};

// A chat-completions server whose every answer decodes both as a chunk
// summary and as an overview. A closed gate holds each request until the
// test opens it (or the server goes away).
class ChatServer {
public:
    ChatServer() {
        // The handler runs on the server's own threads, so it shares the counter and the gate with
        // the test through mutex_. The pattern accepts whatever path comes before the endpoint,
        // here the /v1 of baseURL.
        loop.server.Post(R"(.*/chat/completions)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // Counted before the wait, so requests() == 1 tells a test that the request has
            // arrived, even while a closed gate is holding it.
            ++requests_;
            changed_.notify_all();
            // Sleeping here releases the mutex, so the test can still read the count and open the
            // gate.
            changed_.wait(lock, [this] { return !gateClosed_; });
            // The first two keys serve the chunk summary, the last three the overview. One answer
            // for both saves the server from telling the requests apart.
            const QJsonObject content{
                {QStringLiteral("sections"),
                 QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("部署方案")},
                                        {QStringLiteral("summary"), QStringLiteral("讨论了部署。")},
                                        {QStringLiteral("points"), QJsonArray{QStringLiteral("先灰度")}}}}},
                {QStringLiteral("replacements"), QJsonArray{}},
                {QStringLiteral("title"), QStringLiteral("部署周会")},
                {QStringLiteral("overview"), QStringLiteral("本次会议讨论了部署。")},
                {QStringLiteral("takeaways"), QJsonArray{QStringLiteral("先灰度")}},
            };
            // The model's answer is JSON inside JSON: the content object is written out as a
            // string, as a chat model would return it, and the client has to parse it a second
            // time.
            const QJsonObject message{
                {QStringLiteral("role"), QStringLiteral("assistant")},
                {QStringLiteral("content"), QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
            const QJsonObject reply{
                {QStringLiteral("choices"),
                 QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}};
            res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
    }
    // Opens the gate first, so that no handler is still asleep on it when the server is stopped.
    ~ChatServer() {
        open();
        // Stopped here in the body, because members are destroyed in reverse order: mutex_ and
        // changed_, which the handler uses, would go before loop.
        loop.stop();
    }

    bool start() { return loop.start(); }
    // Only the base; the client under test adds the endpoint. makeWithServer starts the server
    // before it asks for this.
    QString baseURL() const { return loop.url(QStringLiteral("/v1")).toString(); }

    // Holds requests that reach the gate from now on; one that has already passed it is still
    // answered.
    void close() {
        std::scoped_lock lock(mutex_);
        gateClosed_ = true;
    }
    void open() {
        {
            std::scoped_lock lock(mutex_);
            gateClosed_ = false;
        }
        changed_.notify_all();
    }
    // Takes the lock because a handler may be counting at the same moment, hence the mutable mutex
    // in a const method.
    int requests() const {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

private:
    LoopbackServer loop;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Open at first, so tests that do not care about timing get their answers at once.
    bool gateClosed_ = false;
    int requests_ = 0;
};

// Gives each test its own harness, output path and progress record. These members outlive the
// test's body, so gates, guards and servers declared inside a test are gone before the harness is.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DataFolder::ensureExists());
        // Saved before any state is made; the tests later look for this scene in the export
        // context and in the page.
        ScenePrompt::save(scene);
        file = harness.home() + QStringLiteral("/out/page.html");
        // The target folder is created up front, so a write that fails does so for the reason its
        // test has set up.
        ASSERT_TRUE(QDir().mkpath(harness.home() + QStringLiteral("/out")));
    }

    // The state on the real cloud client, pointed at `server`.
    AppState& makeWithServer(ChatServer& server) {
        // An expectation and not an assertion, because the ASSERT macros return without a value
        // and this method has to return a reference.
        EXPECT_TRUE(server.start());
        AppState& state = harness.make([](AppEnvironment& env) {
            // Replaces the client factory and builds the real client from the settings it is
            // handed, so the key, address and model assigned below reach it.
            env.makeLLMClient = [](const LLMClientSettings& settings) -> std::shared_ptr<const LLMClient> {
                return std::make_shared<DeepSeekClient>(settings.deepSeekKey, settings.cloudBaseURL,
                                                        settings.deepSeekModel, settings.deepSeekThinking,
                                                        settings.deepSeekEffort);
            };
        });
        state.assignBackend(AppState::LLMBackend::DeepSeek);
        // Any key that is not empty makes the cloud client available; the loopback server does not
        // check it.
        state.assignDeepSeekKey(QStringLiteral("sk-test"));
        // Must come after the start above, since the address is that of the running server.
        state.assignCloudBaseURL(server.baseURL());
        state.assignDeepSeekModel(QStringLiteral("deepseek-chat"));
        state.assignScenePrompt(scene);
        return state;
    }

    // The browser stays closed unless a test asks for it, so an expected opening is visible in the
    // call.
    HTMLExporter::SaveChoice choice(bool summary, bool open = false) const {
        return {QUrl::fromLocalFile(file), summary, open};
    }

    // Every value exportProgressText takes from now on, absent as "<none>".
    void recordProgress(AppState& state) {
        // With the state as context object, the connection ends together with the state. Only
        // changes are recorded, not the text that stands at the moment of connecting.
        QObject::connect(&state, &AppState::exportProgressTextChanged, &state, [this, &state] {
            progress.append(state.exportProgressText().value_or(QStringLiteral("<none>")));
        });
    }

    // Asks for all four to be absent, since they do not vanish together: after a skip the context
    // is gone while the task, the ID and the text remain until the page is written.
    bool idle(const AppState& state) const {
        return !state.exportTask && !state.activeExportID() && !state.exportProgressText() &&
               !state.activeExportContext();
    }

    AppHarness harness;
    QString file;
    QStringList progress;
};

TEST_F(ExportTest, ThreeChunkSummaryReportsEveryStepAndWritesTheSummarisedPage) {
    ChatServer server;
    AppState& state = makeWithServer(server);
    // Must precede the start, which already sets the first of the expected texts.
    recordProgress(state);
    const SavedSession session = threeChunkSession();

    state.startHTMLExport(session, choice(true, true));
    ASSERT_TRUE(state.exportTask);
    // Read straight after the start, because the context is cleared by the time the state is idle.
    EXPECT_EQ(state.activeExportContext(), (ExportContext{session, choice(true, true), scene}));
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));

    // Every chunk counts as one step and the overview as the last: 3 + 1 = 4. The writing text
    // stands outside that count.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在准备 AI 结构化总结…"),
                                     QStringLiteral("正在生成总结并校准术语（1/4）…"),
                                     QStringLiteral("正在生成总结并校准术语（2/4）…"),
                                     QStringLiteral("正在生成总结并校准术语（3/4）…"),
                                     QStringLiteral("正在汇总全局摘要（4/4）…"),
                                     QStringLiteral("正在生成 HTML 文件…"),
                                     QStringLiteral("<none>")}));
    // One request for each of the four steps, so nothing was repeated.
    EXPECT_EQ(server.requests(), 4);
    EXPECT_EQ(state.notice(), QStringLiteral("已导出：page.html"));
    const QJsonObject data = dataBlock(file);
    // The title comes from the server's overview answer, which shows that the reply went through
    // the client and the summarizer into the page.
    EXPECT_EQ(data[QStringLiteral("summary")][QStringLiteral("title")].toString(), QStringLiteral("部署周会"));
    EXPECT_EQ(data[QStringLiteral("scene")].toString(), scene);
    EXPECT_EQ(data[QStringLiteral("session")][QStringLiteral("lines")].toArray().size(), 6);
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
    EXPECT_EQ(harness.desktop->opened.front(), QUrl::fromLocalFile(file));
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral("exported HTML: ") + file + QStringLiteral(" (summary=true)")));
}

TEST_F(ExportTest, AnUnavailableModelStillWritesThePageWithItsNote) {
    ChatServer server;
    AppState& state = makeWithServer(server);
    // Undoes the key set by makeWithServer and leaves the other cloud settings as they are.
    state.assignDeepSeekKey(QString()); // the cloud client without a key is unavailable

    state.startHTMLExport(threeChunkSession(), choice(true));
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));
    // The missing key is noticed before anything is sent, so the running server is not contacted.
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(state.notice(), QStringLiteral("LLM 当前不可用，已导出转写时间轴与术语词典 HTML。"));
    const QJsonObject data = dataBlock(file);
    // Proves that there is a page with data; without it, the next check would also pass on a
    // missing file.
    EXPECT_FALSE(data.isEmpty());
    EXPECT_FALSE(data.contains(QStringLiteral("summary")));
    EXPECT_TRUE(harness.desktop->opened.empty());
}

TEST_F(ExportTest, CancelDuringTheSummaryWritesNothing) {
    ChatServer server;
    // The gate has to be closed before the export starts, or the first answer could overtake the
    // cancel.
    server.close();
    AppState& state = makeWithServer(server);
    state.startHTMLExport(threeChunkSession(), choice(true, true));
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));
    // Copied before the cancel, which clears exportTask; the test needs the task to watch it end.
    const TaskRef running = state.exportTask;

    state.cancelHTMLExport();
    // The state is free at once and does not wait for the request that the server is still
    // holding.
    EXPECT_TRUE(idle(state));
    EXPECT_EQ(state.notice(), QStringLiteral("已取消 HTML 导出。"));
    // The stop reaches the request in flight; the summary task then ends
    // without a word.
    ASSERT_TRUE(waitUntil([&] { return running->isFinished(); }, 10000));
    // Opened only after the task has ended, so the server's answer comes too late for anyone to
    // use.
    server.open();
    // A condition that stays false uses up the whole time. It lets anything still queued arrive
    // before the checks for an unchanged state.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(state.notice(), QStringLiteral("已取消 HTML 导出。"));
    EXPECT_TRUE(harness.desktop->opened.empty());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ExportTest, SkipWritesThePageWithoutSummaryAndDropsTheLateOne) {
    // A model whose overview call ignores the stop and answers when the test
    // says so, so that a whole summary really does arrive after the skip.
    const auto overview = std::make_shared<Gate>();
    // Every return from the test passes through this guard, so a failed assertion does not leave
    // the overview call waiting.
    const auto openOnExit = qScopeGuard([&] { overview->open(); });
    harness.llm->onChunk = [](const ScriptedLLMClient::Call&) {
        return ChunkSummaryPayload{.sections = {{QStringLiteral("章"), QStringLiteral("小结"), {}}}};
    };
    // The handler owns a share of the gate, so it may still be inside pass when the test's own
    // pointer is gone.
    harness.llm->onOverview = [overview](const ScriptedLLMClient::Call&) {
        overview->pass();
        return OverviewSummaryPayload{.title = QStringLiteral("迟到的总结"), .overview = QStringLiteral("概览"),
                                      .takeaways = {}};
    };
    AppState& state = harness.make();
    recordProgress(state);

    state.startHTMLExport(threeChunkSession(), choice(true, true));
    ASSERT_TRUE(overview->waitReached());
    // Reaching the gate and recording the text are separate events, so both are awaited before the
    // skip.
    ASSERT_TRUE(waitUntil([&] { return progress.last() == QStringLiteral("正在汇总全局摘要（4/4）…"); }));
    // Needed later to see the skipped task end; by then exportTask no longer refers to it.
    const TaskRef summaryTask = state.exportTask;

    state.skipSummaryAndExport();
    // The skip does all this before it returns. The old task is only asked to stop: it is
    // cancelled here but finishes after the gate opens below.
    EXPECT_TRUE(summaryTask->isCancelled());
    EXPECT_EQ(state.exportProgressText(), QStringLiteral("正在生成 HTML 文件…"));
    EXPECT_FALSE(state.activeExportContext());
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    EXPECT_EQ(state.notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));

    // Counted after the plain page is done, so any growth later on could only come from the late
    // summary.
    const qsizetype progressSeen = progress.size();
    overview->open();
    ASSERT_TRUE(waitUntil([&] { return summaryTask->isFinished(); }));
    // Leaves time after the task's end for a result that is still on its way to the state.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(progress.size(), progressSeen);
    EXPECT_TRUE(idle(state));
    EXPECT_EQ(state.notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
    // One page, one opening: the late summary led to no second write.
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
    QObject::connect(&state, &AppState::exportProgressTextChanged, &state, [&state] {
        // The same text is shown for the plain page, but by then the skip has dropped the context.
        // Requiring both makes this the write with the summary.
        if (state.exportProgressText() == QStringLiteral("正在生成 HTML 文件…") && state.activeExportContext()) {
            // A direct call would skip inside the signal, before the code that emitted it has gone
            // on. The queued call runs on a later turn.
            QMetaObject::invokeMethod(&state, [&state] { state.skipSummaryAndExport(); }, Qt::QueuedConnection);
        }
    });

    state.startHTMLExport(threeChunkSession(), choice(true, true));
    // The notice is part of the condition, because idle says nothing about whether the export has
    // reported its outcome.
    ASSERT_TRUE(waitUntil([&] { return idle(state) && state.notice(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state.notice(), QStringLiteral("已跳过 AI 总结，直接导出结构化 HTML。"));
    EXPECT_TRUE(idle(state));
    // Both writes target this file. The later, plain one must win even if the summarised write
    // takes longer.
    EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
    EXPECT_EQ(harness.desktop->opened.size(), 1u);
}

TEST_F(ExportTest, CancelDuringAWriteLetsItFinishButDropsItsOutcome) {
    AppState& state = harness.make();
    // Without a summary the write starts at once, and opening the page is asked for so that a
    // missing opening later means something.
    state.startHTMLExport(sessionWith(3, 10), choice(false, true));
    // The write's outcome can only come back on a later turn of the loop.
    state.cancelHTMLExport();
    // The write is not called back: the page still appears although the export was cancelled. The
    // wait after it gives the outcome time to come in and be dropped.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state.notice(), QStringLiteral("已取消 HTML 导出。"));
    EXPECT_TRUE(idle(state));
    EXPECT_TRUE(harness.desktop->opened.empty());
    // The log line belongs to the outcome as well, so a cancelled export leaves none despite the
    // finished file.
    EXPECT_FALSE(SessionLogFile::text().contains(QStringLiteral("exported HTML: ")));
}

TEST_F(ExportTest, TheExplainerHoldsBackWhileTheLocalModelSummarises) {
    const auto chunk = std::make_shared<Gate>();
    const auto openOnExit = qScopeGuard([&] { chunk->open(); });
    harness.llm->onChunk = [chunk](const ScriptedLLMClient::Call&) {
        chunk->pass();
        return ChunkSummaryPayload{.sections = {}};
    };
    AppState& state = harness.make();
    // The test covers the case where the export and the explainer share the local model, so it
    // checks that this is the default.
    ASSERT_EQ(state.backend(), AppState::LLMBackend::Local);
    VirtualTime time;
    auto explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr, time.timing());
    AppStateTestAccess::setExplainer(state, explainer);
    // Declared last and so run first: the state lets go of the explainer, then the test does, all
    // while the virtual time still exists.
    const auto joinFirst = qScopeGuard([&] {
        AppStateTestAccess::setExplainer(state, nullptr);
        explainer.reset();
    });
    explainer->start();
    // Moving the clock makes sense only once the explainer is waiting on it.
    ASSERT_TRUE(time.waitAsleep());

    state.startHTMLExport(threeChunkSession(), choice(true));
    ASSERT_TRUE(chunk->waitReached());
    explainer->feed(QStringLiteral("我们今天讨论 Kubernetes 的部署"));
    // Three virtual seconds pass while the chunk call is blocked; the count below must still be
    // zero.
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 0) << "held back while the export summarises";

    // The gate remains closed until the test ends, so the summary call has not returned. The
    // explainer resumes because the export is cancelled, and then handles the text it was fed
    // earlier.
    state.cancelHTMLExport();
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
}

TEST_F(ExportTest, SkipWithoutASummaryStageDoesNothing) {
    AppState& state = harness.make();
    state.startHTMLExport(sessionWith(2, 10), choice(false));
    // Compared after the skip: an unchanged ID means that the write in progress was left alone.
    const std::optional<QUuid> writing = state.activeExportID();
    ASSERT_TRUE(writing);
    state.skipSummaryAndExport();
    EXPECT_EQ(state.activeExportID(), writing);
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    // The ordinary notice, not the one for a skipped summary.
    EXPECT_EQ(state.notice(), QStringLiteral("已导出：page.html"));
}

TEST_F(ExportTest, ASecondExportWhileOneRunsOnlyGetsTheBusyNotice) {
    ChatServer server;
    server.close();
    AppState& state = makeWithServer(server);
    const SavedSession session = threeChunkSession();
    // The export entry is called without a session below and takes the one in view.
    state.assignViewingHistory(session);
    harness.saveDialog->answer = HTMLExporter::SavePanelAnswer{QUrl::fromLocalFile(file), true, false};

    state.exportStructuredHTML();
    // The dialog answers on a later turn, so the task is not there yet when the call returns.
    ASSERT_TRUE(waitUntil([&] { return state.exportTask != nullptr; }));
    const std::optional<QUuid> first = state.activeExportID();
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));
    const std::optional<QString> progressText = state.exportProgressText();

    state.exportStructuredHTML();
    // The second way in, which bypasses the dialog, has to be refused just like the first. Its
    // session differs from the running one, so a takeover would show in the page.
    state.startHTMLExport(sessionWith(1, 5), choice(false));
    EXPECT_EQ(state.notice(), QStringLiteral("正在导出结构化 HTML，请稍候或取消当前任务。"));
    // The refusal comes before the dialog: the user is not asked for a file that cannot be written
    // now.
    EXPECT_EQ(harness.saveDialog->requests.size(), 1u);
    EXPECT_EQ(state.activeExportID(), first);
    EXPECT_EQ(state.exportProgressText(), progressText);

    server.open();
    ASSERT_TRUE(waitUntil([&] { return idle(state); }, 20000));
    EXPECT_EQ(state.notice(), QStringLiteral("已导出：page.html"));
    // The first export still delivers its summary, so the refused ones did not disturb it.
    EXPECT_TRUE(dataBlock(file).contains(QStringLiteral("summary")));
}

TEST_F(ExportTest, AFailedWriteIsReportedAndOpensNothing) {
    AppState& state = harness.make();
    // A file standing where the folder should be makes the write fail even
    // for a user whom permissions do not stop.
    QFile blocker(harness.home() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Asks for the browser as well, so the test can show that a failed write does not open
    // anything.
    const HTMLExporter::SaveChoice into{QUrl::fromLocalFile(blocker.fileName() + QStringLiteral("/page.html")),
                                        false, true};

    state.startHTMLExport(sessionWith(2, 10), into);
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    // Stops the test on an absent notice, which the next lines dereference.
    ASSERT_TRUE(state.notice());
    EXPECT_TRUE(state.notice()->startsWith(QStringLiteral("导出 HTML 失败：")));
    // A notice longer than its prefix must carry a reason after it.
    EXPECT_GT(state.notice()->size(), QStringLiteral("导出 HTML 失败：").size());
    EXPECT_TRUE(harness.desktop->opened.empty());
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral("export HTML failed: ")));
}

TEST_F(ExportTest, ACardsOnlySessionIsWrittenAtOnceWithoutSummary) {
    AppState& state = harness.make();
    recordProgress(state);
    // The summary is asked for but there are no lines to summarise, so the export goes straight to
    // the write.
    state.startHTMLExport(sessionWith(0, 0, 2), choice(true));
    EXPECT_FALSE(state.activeExportContext());
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    EXPECT_TRUE(harness.clientsMade.size() <= 1u); // only the state's own client
    // The first text is already the one for writing; no preparation or chunk step comes before it.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在生成 HTML 文件…"), QStringLiteral("<none>")}));
    EXPECT_EQ(state.notice(), QStringLiteral("已导出：page.html"));
    const QJsonObject data = dataBlock(file);
    EXPECT_FALSE(data.contains(QStringLiteral("summary")));
    EXPECT_EQ(data[QStringLiteral("session")][QStringLiteral("terms")].toArray().size(), 2);
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral(" (summary=false)")));
}

// The two entries that work on the session in view: an open edit is
// committed first, unless the caller names the session itself.
TEST_F(ExportTest, EntriesCommitAnOpenEditOfTheLiveSessionFirst) {
    // Pairs a way in with a way to read back what it produced, so that one loop can check the page
    // and the clipboard alike.
    struct Entry {
        const char* name;
        std::function<void(AppState&, const std::optional<SavedSession>&)> run;
        // What the entry produced, as the session's line texts.
        std::function<QStringList(AppHarness&)> produced;
    };
    // Gives an empty list until the page can be read, which lets the loop below use it as its
    // waiting condition.
    const auto pageLines = [this](AppHarness&) {
        QStringList texts;
        for (const QJsonValue& line : dataBlock(file)[QStringLiteral("session")][QStringLiteral("lines")].toArray()) {
            texts.append(line[QStringLiteral("text")].toString());
        }
        return texts;
    };
    // Looks for the known texts and returns those it finds in the order of this list, not of the
    // clipboard. It still lists 第二句, so an edit that was not committed would show up in the
    // result.
    const auto copiedLines = [](AppHarness& h) {
        // last() must not be called on an empty list, and nothing has been copied before the entry
        // runs.
        const QString copied = h.desktop->copied.isEmpty() ? QString() : h.desktop->copied.last();
        QStringList texts;
        for (const QString& text : {QStringLiteral("第一句"), QStringLiteral("第二句"), QStringLiteral("修改后的句子"),
                                    QStringLiteral("别的会话")}) {
            if (copied.contains(text)) {
                texts.append(text);
            }
        }
        return texts;
    };
    const Entry entries[] = {
        {"export", [](AppState& s, const std::optional<SavedSession>& given) { s.exportStructuredHTML(given); },
         pageLines},
        {"Markdown", [](AppState& s, const std::optional<SavedSession>& given) { s.copyMarkdownToClipboard(given); },
         copiedLines},
    };
    for (const Entry& entry : entries) {
        for (const bool given : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (given ? ", session given" : ", session in view"));
            AppState& state = harness.make();
            // The copied text and the page of the previous round have to go, or the wait below
            // would be satisfied by old output.
            harness.desktop->copied.clear();
            harness.saveDialog->answer = HTMLExporter::SavePanelAnswer{QUrl::fromLocalFile(file), false, false};
            QFile::remove(file);
            state.transcript().append({.text = QStringLiteral("第一句"), .date = start});
            state.transcript().append({.text = QStringLiteral("第二句"), .date = start.addSecs(5)});
            // The second line; index 1 fits because the transcript holds just the two lines
            // appended above.
            const QUuid edited = state.transcript().at(1).id;
            ASSERT_TRUE(state.beginEdit(edited));
            // The spaces around the draft are deliberate: the exported line is expected without
            // them, so committing trims the text.
            state.assignEditingDraft(QStringLiteral("  修改后的句子 "));
            // Contains a card but no lines; its one line is set next, with a text that occurs
            // nowhere in the live session.
            SavedSession other = sessionWith(0, 0);
            other.lines = {{.text = QStringLiteral("别的会话"), .date = start}};

            entry.run(state, given ? std::optional<SavedSession>(other) : std::nullopt);
            // The copy starts no export, so for it idle holds anyway; for the page it makes the
            // round wait until the export has ended.
            ASSERT_TRUE(waitUntil([&] { return !entry.produced(harness).isEmpty() && idle(state); }));
            // A named session leaves the live one alone: the edit stays open and the old text
            // stays in the transcript.
            if (given) {
                EXPECT_EQ(entry.produced(harness), QStringList{QStringLiteral("别的会话")});
                EXPECT_EQ(state.editingLineID(), edited);
                EXPECT_EQ(state.transcript().at(1).text, QStringLiteral("第二句"));
            } else {
                EXPECT_EQ(entry.produced(harness),
                          (QStringList{QStringLiteral("第一句"), QStringLiteral("修改后的句子")}));
                EXPECT_FALSE(state.editingLineID());
            }
        }
    }
}

TEST_F(ExportTest, TheLiveSessionIsOfferedOnceItHasLinesOrCards) {
    AppState& state = harness.make();
    // Stands for a dismissed dialog, so requests are recorded but nothing is written.
    harness.saveDialog->answer = std::nullopt;
    state.exportStructuredHTML();
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(harness.saveDialog->requests.empty()) << "no lines and no cards: nothing to export";

    // One card is enough to make the session exportable, even without a line.
    state.terms().append({TermCard{.term = QStringLiteral("RAG"), .expansion = {}, .explanation = QStringLiteral("检索增强生成")}});
    state.exportStructuredHTML();
    ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == 1u; }));
    // With no lines there is nothing to summarise, so the dialog is told not to offer it.
    EXPECT_FALSE(harness.saveDialog->requests.front().summaryEnabled);
    EXPECT_EQ(harness.saveDialog->requests.front().proposedFileName,
              HTMLExporter::defaultFileName(state.currentSessionStartDate()));
}

// Uses no fixture, because every case needs a harness of its own with its own preferences and
// folder.
TEST(ExportDialog, DecidesWhatIsExportedAndRemembersTheChoices) {
    struct Case {
        const char* name;
        SavedSession session;
        std::optional<HTMLExporter::SavePanelAnswer> answer; // its file is filled in below
        // Whether the answer gets a path. The path depends on the harness's home, which does not
        // exist yet when the table is built.
        bool withFile;
        bool written;
        // What the dialog must be told, which depends on the session having lines and not on the
        // answer.
        bool summaryEnabled;
    };
    const Case cases[] = {
        {"cancelled", sessionWith(2, 10), std::nullopt, true, false, true},
        {"confirmed without a file", sessionWith(2, 10), HTMLExporter::SavePanelAnswer{{}, true, true}, false,
         false, true},
        {"cards only, summary ticked", sessionWith(0, 0, 1), HTMLExporter::SavePanelAnswer{{}, true, false}, true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        ASSERT_TRUE(DataFolder::ensureExists());
        // Starts from the opposite of what the confirmed case answers, so a remembered choice
        // shows as a change from true to false.
        Preferences::setValue(QString::fromLatin1(HTMLExporter::openInBrowserKey), true);
        const QString file = harness.home() + QStringLiteral("/page.html");
        AppState& state = harness.make();
        harness.saveDialog->answer = c.answer;
        // A cancelled dialog has no answer to put a path into, even though its case sets withFile.
        if (c.answer && c.withFile) {
            harness.saveDialog->answer->url = QUrl::fromLocalFile(file);
        }

        state.exportStructuredHTML(c.session);
        ASSERT_TRUE(waitUntil([&] { return !harness.saveDialog->requests.empty(); }));
        EXPECT_EQ(harness.saveDialog->requests.front().summaryEnabled, c.summaryEnabled);
        if (c.written) {
            // The file can exist before the outcome has been handled, so the end of the task is
            // awaited too.
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(file) && !state.exportTask; }));
            // No summary stage: no client was made for it.
            EXPECT_LE(harness.clientsMade.size(), 1u);
            EXPECT_FALSE(dataBlock(file).contains(QStringLiteral("summary")));
            EXPECT_FALSE(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey));
            // The tick in the answer does not count for a session without lines: the preference
            // still reads false.
            EXPECT_FALSE(HTMLExporter::exportPreference(HTMLExporter::includeAISummaryKey));
            EXPECT_TRUE(harness.desktop->opened.empty());
        } else {
            waitUntil([] { return false; }, 50);
            EXPECT_FALSE(state.exportTask);
            // Backing out of the dialog is no failure, so it is passed over in silence.
            EXPECT_FALSE(state.notice());
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(HTMLExporter::exportPreference(HTMLExporter::openInBrowserKey));
        }
    }
}

TEST_F(ExportTest, NothingToExportShowsNoDialog) {
    AppState& state = harness.make();
    state.exportStructuredHTML();
    // The direct way in, given no session either, must be just as quiet as the one with the
    // dialog.
    state.startHTMLExport(std::nullopt, choice(false));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(harness.saveDialog->requests.empty());
    EXPECT_FALSE(state.exportTask);
    EXPECT_FALSE(state.notice());
}

TEST_F(ExportTest, ASecondRequestWhileTheDialogShowsIsLeftToIt) {
    AppState& state = harness.make();
    state.assignViewingHistory(sessionWith(1, 5));
    // The dialog will be dismissed, so no export starts and the state stays free for the third
    // request.
    harness.saveDialog->answer = std::nullopt;
    state.exportStructuredHTML();
    // Made on the same turn, while the first request is still waiting for its answer, so it must
    // not bring up a second dialog.
    state.exportStructuredHTML();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(harness.saveDialog->requests.size(), 1u);
    // After the dismissal a new request gets its dialog, which shows that a cancelled one does not
    // block the entry for good.
    state.exportStructuredHTML();
    ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == 2u; }));
}

} // namespace
