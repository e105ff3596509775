// The transcript's and the history browser's actions on a real state on fakes.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/HistoryController.h"
#include "data/SessionStore.h"
#include "support/QtPrinters.h"
#include "ui/panel/HistoryBrowserController.h"
#include "ui/panel/TranscriptController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// The controller takes line ids as text without braces, so the tests must write them the same way.
QString idOf(const TranscriptLine& line) {
    return line.id.toString(QUuid::WithoutBraces);
}

// The line under edit, as the view names it; empty for none.
QString editingID(const AppState& state) {
    return state.editing()->lineID() ? state.editing()->lineID()->toString(QUuid::WithoutBraces)
                                     : QString();
}

// The date is fixed, so a line doesn't depend on when the test runs. Setting an original text
// makes the line count as edited, which the revert press below relies on.
TranscriptLine line(const QString& text, bool pending = false, std::optional<QString> original = {}) {
    TranscriptLine l;
    l.text = text;
    l.date = QDateTime(QDate(2026, 3, 14), QTime(9, 0));
    l.pendingCorrection = pending;
    l.originalText = std::move(original);
    return l;
}

// The presses are on a row 300 wide and 20 high: x 100 falls on the text, 260 on the revert tile
// and 290 on the pencil. The last argument is the number of clicks.
TEST(TranscriptController, PressesOnTheTilesAndDoubleClicks) {
    AppHarness harness;
    AppState& state = harness.make();
    const TranscriptLine plain = line(QStringLiteral("第一句"));
    const TranscriptLine edited = line(QStringLiteral("改过"), false, QStringLiteral("原句"));
    const TranscriptLine pending = line(QStringLiteral("校准中"), true);
    // The order of appending fixes the indexes used below: plain is 0, edited is 1 and pending is
    // 2.
    for (const TranscriptLine& l : {plain, edited, pending}) {
        state.session()->transcript().append(l);
    }
    TranscriptController controller;
    controller.setEditing(state.editing());
    QSignalSpy begun(&controller, &TranscriptController::editBegun);

    controller.press(idOf(plain), 100, 5, 300, 20, true, false, 1);
    EXPECT_TRUE(editingID(state).isEmpty()) << "a single click on the text does nothing";
    controller.press(idOf(plain), 290, 5, 300, 20, true, false, 1);
    EXPECT_EQ(editingID(state), idOf(plain)) << "the pencil opens the editor at once";
    EXPECT_EQ(state.editing()->draft(), plain.text);
    ASSERT_EQ(begun.count(), 1);

    // The editor is still open on the plain line; reverting acts on the pressed line, not on the
    // one under edit.
    controller.press(idOf(edited), 260, 5, 300, 20, true, true, 1);
    EXPECT_EQ(state.session()->transcript().at(1).text, QStringLiteral("原句")) << "the revert tile restores";
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已恢复该句的原始转写内容。"));

    // A double click on the text is refused for this line, and the refusal must not close or move
    // the edit already open on the plain line.
    controller.press(idOf(pending), 100, 5, 300, 20, false, false, 2);
    EXPECT_EQ(begun.count(), 1) << "a line waiting for its correction opens no editor";
    EXPECT_EQ(state.session()->notice(), QStringLiteral("该句正在等待 AI 修正确认，定稿后即可手动修改。"));
    EXPECT_EQ(editingID(state), idOf(plain));

    // The position and the clicks would open an editor on a real line, so only the failed id
    // lookup keeps the count at 1.
    controller.press(QStringLiteral("not-an-id"), 290, 5, 300, 20, true, false, 2);
    EXPECT_EQ(begun.count(), 1);
}

// The result of key() tells the view whether the key was used up. False leaves it to the text
// field, which then does its own editing.
TEST(TranscriptController, KeysAndCopy) {
    AppHarness harness;
    AppState& state = harness.make();
    const TranscriptLine first = line(QStringLiteral("第一句"));
    const TranscriptLine pending = line(QStringLiteral("校准中的文字"), true);
    state.session()->transcript().append(first);
    state.session()->transcript().append(pending);
    TranscriptController controller;
    controller.setEditing(state.editing());

    ASSERT_TRUE(controller.beginEdit(idOf(first)));
    // The break lives only in the draft: committing turns it into one space, so the stored line
    // stays a single line.
    controller.setDraft(QStringLiteral("第一句\n补充"));
    EXPECT_FALSE(controller.key(Qt::Key_Return, Qt::ShiftModifier)) << "the field breaks the line";
    EXPECT_EQ(editingID(state), idOf(first));
    EXPECT_TRUE(controller.key(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(editingID(state).isEmpty());
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("第一句 补充"));

    ASSERT_TRUE(controller.beginEdit(idOf(first)));
    controller.setDraft(QString());
    // The key counts as handled although the empty text is refused; the refusal is told through
    // the notice and the stored line keeps its earlier edit.
    EXPECT_TRUE(controller.key(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("第一句 补充")) << "an emptied draft keeps the line";
    EXPECT_EQ(state.session()->notice(), QStringLiteral("修改内容不能为空，已保留原句（如需移除整句请右键选择「删除此句」）。"));

    // The refused commit has closed the editor too, so this text has no line to go to.
    controller.setDraft(QStringLiteral("no edit open"));
    EXPECT_TRUE(state.editing()->draft().isEmpty()) << "a late text from a closed field is dropped";

    // The pending line's menu copies the text it shows now.
    controller.setMenuLineID(idOf(pending));
    // The rows are made for the line id set just before, so the id must be set before the menu
    // opens.
    const QVariantList rows = controller.rowMenu()->open();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].toMap().value("enabled").toBool());
    EXPECT_EQ(rows[1].toMap().value("icon").toString(), QStringLiteral("doc.on.doc"));
    // A row is chosen by the tag it carries, not by its position in the list.
    controller.rowMenu()->choose(rows[1].toMap().value("tag").toInt());
    EXPECT_EQ(harness.desktop->copied, QStringList{QStringLiteral("校准中的文字")});
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已复制该句转写到剪贴板。"));

    controller.setMenuLineID(QStringLiteral("gone"));
    EXPECT_TRUE(controller.rowMenu()->open().isEmpty()) << "a line that is gone opens no menu";
}

// Without a title the session is shown under its first line, which is why the first line is a
// parameter.
SavedSession saved(const QString& firstLine, std::optional<QString> title, const QDateTime& date) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = date;
    session.title = std::move(title);
    session.source = QStringLiteral("系统音频");
    session.lines.append({.text = firstLine, .date = date});
    return session;
}

// Sessions are saved straight to the store, which the history controller does not see until it
// reloads; the wait lets that reload finish before its list is read.
bool waitForHistory(AppState& state) {
    return waitFor(state.history()->reload());
}

TEST(HistoryBrowserController, MenuActionsAndTheHeader) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession untitled = saved(QStringLiteral("关于 Kafka 的讨论"), std::nullopt, harness.now.addDays(-1));
    const SavedSession titled = saved(QStringLiteral("开场"), QStringLiteral("周会"), harness.now.addDays(-2));
    ASSERT_TRUE(SessionStore::save(untitled));
    ASSERT_TRUE(SessionStore::save(titled));
    ASSERT_TRUE(waitForHistory(state));

    HistoryBrowserController browser;
    browser.setHistory(state.history());
    browser.setExports(state.exports());
    EXPECT_EQ(browser.headerTitle(), QStringLiteral("历史会话（2）"));
    QSignalSpy rename(&browser, &HistoryBrowserController::renameRequested);
    QSignalSpy close(&browser, &HistoryBrowserController::closeRequested);
    const QString untitledID = untitled.id.toString(QUuid::WithoutBraces);

    // Opens the menu of one session, chooses the row with the given title and returns that row, so
    // the caller can look at its flags afterwards. When no title matches, nothing is chosen and
    // the map is empty.
    const auto chooseRow = [&](const QString& sessionID, const QString& title) {
        browser.setMenuSessionID(sessionID);
        for (const QVariant& row : browser.rowMenu()->open()) {
            if (row.toMap().value("title").toString() == title) {
                browser.rowMenu()->choose(row.toMap().value("tag").toInt());
                return row.toMap();
            }
        }
        return QVariantMap();
    };
    chooseRow(untitledID, QStringLiteral("重命名…"));
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(rename.at(0).at(1).toString(), QStringLiteral("关于 Kafka 的讨论")) << "the display title";
    EXPECT_EQ(close.count(), 0) << "renaming keeps the browser open";

    // While an export runs, a second one from the menu is not started.
    AppStateTestAccess::setExportTask(state, TaskHandle::make());
    // The helper chooses the row even though it is disabled, so this also checks that such a
    // choice leaves the browser open.
    const QVariantMap exportRow = chooseRow(untitledID, QStringLiteral("导出结构化 HTML 纪要…"));
    EXPECT_FALSE(exportRow.value("enabled").toBool());
    EXPECT_EQ(close.count(), 0);
    AppStateTestAccess::setExportTask(state, nullptr);

    // The filter takes effect later, not within the call, hence the wait for the single match.
    browser.sessions()->setQuery(QStringLiteral("周会"));
    ASSERT_TRUE(waitUntil([&] { return browser.sessions()->count() == 1; }));
    EXPECT_TRUE(chooseRow(titled.id.toString(QUuid::WithoutBraces), QStringLiteral("删除此会话"))
                    .value("destructive")
                    .toBool());
    // After the deletion one session is left, but it doesn't match the query still set: the header
    // says 1 while the filtered list has 0 rows.
    ASSERT_TRUE(waitForHistory(state));
    EXPECT_EQ(browser.headerTitle(), QStringLiteral("历史会话（1）")) << "the header counts all sessions";
    EXPECT_EQ(browser.sessions()->count(), 0);
    EXPECT_EQ(close.count(), 0) << "deleting keeps the browser open";
}

} // namespace
