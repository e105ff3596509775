// Markdown copied onto the real clipboard of the offscreen platform.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/ExportController.h"

#include "app/DesktopPort.h"
#include "data/DataFolder.h"
#include "data/ScenePrompt.h"
#include "data/SessionMarkdown.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The text goes into the first line only, so two sessions made here can be told apart by it. The
// start is fixed, with lines at 9:30:00 and 9:30:03.
SavedSession sessionNamed(const QString& text) {
    const QDateTime start(QDate(2026, 3, 14), QTime(9, 30));
    SavedSession session{.id = QUuid::createUuid(), .date = start};
    session.language = QStringLiteral("zh");
    session.source = QStringLiteral("系统音频");
    session.lines = {{.text = text, .date = start}, {.text = QStringLiteral("第二句"), .date = start.addSecs(3)}};
    session.terms = {{QStringLiteral("RAG"), QString(), QStringLiteral("检索增强生成")}};
    return session;
}

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DataFolder::ensureExists());
        clipboard = QGuiApplication::clipboard();
        ASSERT_NE(clipboard, nullptr);
        // The clipboard outlives each test, so a known text replaces whatever an earlier one left
        // there.
        clipboard->setText(QStringLiteral("before"));
        // Puts the live desktop port into the environment, so that a copy reaches the real
        // clipboard.
        harness.make([](AppEnvironment& env) { env.desktop = DesktopPort::live(); });
    }

    AppHarness harness;
    QClipboard* clipboard = nullptr;
};

TEST_F(ClipboardTest, CopiesTheGivenSessionWithTheSceneInMemory) {
    AppState& state = harness.state();
    // The scene on disk differs: the copy uses the one the state holds.
    ScenePrompt::save(QStringLiteral("磁盘上的场景"));
    state.domain()->assignScenePrompt(QStringLiteral("内存里的场景"), AppStateTestAccess::key());
    const SavedSession shown = sessionNamed(QStringLiteral("正在查看的会话"));
    const SavedSession row = sessionNamed(QStringLiteral("历史列表里的会话"));
    // The session on screen differs from the one passed in, which shows that the argument wins.
    state.session()->assignViewingHistory(shown, AppStateTestAccess::key());

    state.exports()->copyMarkdownToClipboard(row);
    // The notice marks the end of the copy, so the clipboard is read only after it appears.
    ASSERT_TRUE(waitUntil([&] { return state.session()->notice().has_value(); }));
    const QString expected = renderSessionMarkdown(row, std::nullopt, QStringLiteral("内存里的场景"));
    EXPECT_EQ(clipboard->text(), expected);
    // The expected text comes from the renderer itself, so these checks make sure that it really
    // holds the session and the scene.
    EXPECT_TRUE(expected.contains(QStringLiteral("历史列表里的会话")));
    EXPECT_TRUE(expected.contains(QStringLiteral("内存里的场景")));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已复制 Markdown 到剪贴板，可直接粘贴至飞书 / Notion / Obsidian。"));
    EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("内存里的场景"));
    EXPECT_TRUE(harness.llm->calls().empty());

    // Without a session: the one on screen. Of two quick copies the later
    // one stays.
    state.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
    state.exports()->copyMarkdownToClipboard(row);
    state.exports()->copyMarkdownToClipboard();
    ASSERT_TRUE(waitUntil([&] { return state.session()->notice().has_value(); }));
    // The first copy's notice may already have ended the wait. The condition is never true, so
    // this gives both copies 50 ms to land.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(clipboard->text(), renderSessionMarkdown(shown, std::nullopt, QStringLiteral("内存里的场景")));
}

TEST_F(ClipboardTest, NothingToCopyLeavesClipboardAndNoticeAlone) {
    AppState& state = harness.state();
    state.exports()->copyMarkdownToClipboard();
    // No notice is expected, so there is nothing to wait for; an unwanted copy gets 50 ms to show
    // itself.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    EXPECT_FALSE(state.session()->notice());
}

} // namespace
