// The HTML export's write: the page on disk, a cancel while it is written,
// a failed write, and a session of cards alone.
#include "ExportTestSupport.h"
#include "app/ExportController.h"

#include "support/SessionLogFile.h"

#include "support/QtPrinters.h"

namespace {

TEST_F(ExportTest, CancelDuringAWriteLetsItFinishButDropsItsOutcome) {
    AppState& state = harness.make();
    state.exports()->startHTMLExport(sessionWith(3, 10), choice(false, true));
    // The write's outcome can only come back on a later turn of the loop.
    state.exports()->cancelHTMLExport();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已取消 HTML 导出。"));
    EXPECT_TRUE(idle(state));
    EXPECT_TRUE(harness.desktop->opened.empty());
    EXPECT_FALSE(SessionLogFile::text().contains(QStringLiteral("exported HTML: ")));
}

// The controller gone while its page is written: the page's outcome has no
// one to take it, but the export's task still ends, so that whatever waits on
// it goes on.
TEST_F(ExportTest, TheTaskEndsWhenTheControllerGoesDuringAWrite) {
    AppState& state = harness.make();
    state.exports()->startHTMLExport(sessionWith(3, 10), choice(false));
    const TaskRef task = AppStateTestAccess::exportTask(state);
    ASSERT_TRUE(task);
    harness.destroy();
    EXPECT_TRUE(waitUntil([&] { return task->isFinished(); }));
}

TEST_F(ExportTest, AFailedWriteIsReportedAndOpensNothing) {
    AppState& state = harness.make();
    // A file standing where the folder should be makes the write fail even
    // for a user whom permissions do not stop.
    QFile blocker(harness.home() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const HTMLExporter::SaveChoice into{QUrl::fromLocalFile(blocker.fileName() + QStringLiteral("/page.html")),
                                        false, true};

    state.exports()->startHTMLExport(sessionWith(2, 10), into);
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    ASSERT_TRUE(state.session()->notice());
    EXPECT_TRUE(state.session()->notice()->startsWith(QStringLiteral("导出 HTML 失败：")));
    EXPECT_GT(state.session()->notice()->size(), QStringLiteral("导出 HTML 失败：").size());
    EXPECT_TRUE(harness.desktop->opened.empty());
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral("export HTML failed: ")));
}

TEST_F(ExportTest, ACardsOnlySessionIsWrittenAtOnceWithoutSummary) {
    AppState& state = harness.make();
    recordProgress(state);
    state.exports()->startHTMLExport(sessionWith(0, 0, 2), choice(true));
    EXPECT_FALSE(state.exports()->activeExportContext());
    ASSERT_TRUE(waitUntil([&] { return idle(state); }));
    EXPECT_TRUE(harness.clientsMade.size() <= 1u); // only the state's own client
    EXPECT_EQ(progress, (QStringList{QStringLiteral("正在生成 HTML 文件…"), QStringLiteral("<none>")}));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已导出：page.html"));
    const QJsonObject data = dataBlock(file);
    EXPECT_FALSE(data.contains(QStringLiteral("summary")));
    EXPECT_EQ(data[QStringLiteral("session")][QStringLiteral("terms")].toArray().size(), 2);
    EXPECT_TRUE(SessionLogFile::text().contains(QStringLiteral(" (summary=false)")));
}

} // namespace
