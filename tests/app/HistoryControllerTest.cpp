// The history list on its own, on hooks that record what it hands the rest
// of the program: every use of a row reads the session's file first.
#include "CoreTestSupport.h"
#include "app/HistoryWorker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace {

// A file that cannot be opened reads as empty, which differs from the bytes of a saved session.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each hook appends a word and what it was given to `handed`. The tests compare the whole list, so
// a call too many or in the wrong order fails as well. The hooks point into the fixture, so the
// controller must go first; each test keeps it in a local.
class HistoryOnItsOwn : public ::testing::Test {
protected:
    std::unique_ptr<HistoryController> make() {
        // A session's lines in one string, such as 甲一/甲二, which shows that the whole file was read
        // and not just the row.
        auto linesOf = [](const SavedSession& session) { return texts(session).join(u'/'); };
        return std::make_unique<HistoryController>(HistoryController::Hooks{
            .showNotice =
                [this](const QString& text) { handed << QStringLiteral("notice ") + text; },
            .show = [this, linesOf](
                        const SavedSession& s) { handed << QStringLiteral("show ") + linesOf(s); },
            .renamed =
                [this](const SavedSession& s) {
                    handed << QStringLiteral("renamed ") + s.displayTitle();
                },
            .deleted =
                [this](const QUuid& id) { handed << QStringLiteral("deleted ") + id.toString(); },
            .copyMarkdown =
                [this, linesOf](const SavedSession& s) {
                    handed << QStringLiteral("copy ") + linesOf(s);
                },
            .exportHTML =
                [this, linesOf](const SavedSession& s) {
                    handed << QStringLiteral("export ") + linesOf(s);
                },
            .ending = [this] { return ending; }});
    }
    // Saves straight to the store, then waits for a reload, so the rows returned come from the
    // files. They are listed newest first, which is what the tests' at(0) and at(1) rely on.
    QList<HistoryEntry> savedAndListed(HistoryController& history,
                                       const QList<SavedSession>& sessions) {
        for (const SavedSession& session : sessions) {
            EXPECT_TRUE(SessionStore::save(session));
        }
        EXPECT_TRUE(waitFor(history.reload()));
        return history.sessions();
    }

    AppHarness harness; // for its data folder: no state is made
    QStringList handed;
    // The hook reads this at each call, so a test can change it while the controller lives.
    bool ending = false;
};

TEST_F(HistoryOnItsOwn, RowsAreReadFromTheirFilesAndTheLaterOpenWins) {
    const auto history = make();
    // Lets the first reading of the still empty folder finish, so that it cannot mix with the
    // reload after the saves.
    ASSERT_TRUE(waitFor(history->loaded()));
    EXPECT_TRUE(history->sessions().isEmpty());
    const SavedSession first =
        makeSession({QStringLiteral("甲一"), QStringLiteral("甲二")}, harness.now.addDays(-1));
    const SavedSession second = makeSession({QStringLiteral("乙一")}, harness.now.addDays(-2));
    const QList<HistoryEntry> listed = savedAndListed(*history, {first, second});
    ASSERT_EQ(listed.size(), 2);

    (void)history->open(listed.at(0));
    // The first open's future is dropped and only this one is waited for, so the two overlap.
    ASSERT_TRUE(waitFor(history->open(listed.at(1))));
    // The condition never holds: this just runs the event loop for 100 ms, in which a late result
    // of the first open would turn up in `handed`.
    waitUntil([] { return false; }, 100);
    ASSERT_TRUE(waitFor(history->copyMarkdown(listed.at(0))));
    ASSERT_TRUE(waitFor(history->exportHTML(listed.at(1))));
    // The first open may have been read before the second was asked for
    // (a quick worker hands it over at once); it is then shown first. It is
    // never shown over the later one.
    if (!handed.isEmpty() && handed.constFirst() == QStringLiteral("show 甲一/甲二")) {
        handed.removeFirst();
    }
    EXPECT_EQ(handed, (QStringList{QStringLiteral("show 乙一"), QStringLiteral("copy 甲一/甲二"),
                                   QStringLiteral("export 乙一")}));
}

TEST_F(HistoryOnItsOwn, AFileGoneMeanwhileIsToldAndLeavesTheList) {
    const auto history = make();
    const SavedSession kept = makeSession({QStringLiteral("留下")}, harness.now);
    const SavedSession gone = makeSession({QStringLiteral("不见")}, harness.now.addDays(-1));
    const QList<HistoryEntry> listed = savedAndListed(*history, {kept, gone});
    ASSERT_EQ(listed.size(), 2);

    // Removed through the store and not the controller, so the list still has the row. The older
    // session is at(1).
    ASSERT_TRUE(SessionStore::remove(gone.id));
    ASSERT_TRUE(waitFor(history->open(listed.at(1))));
    EXPECT_EQ(handed, QStringList{QStringLiteral("notice 读取历史会话失败：文件已不存在")});
    // The notice is there when the open's future ends, but the list may be read again after that,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return history->sessions().size() == 1; }));
    EXPECT_EQ(history->sessions().front().id, kept.id);
}

TEST_F(HistoryOnItsOwn, RenamingAndDeletingTellTheStateAndReadTheListAgain) {
    const auto history = make();
    const SavedSession session = makeSession({QStringLiteral("一句")}, harness.now);
    ASSERT_EQ(savedAndListed(*history, {session}).size(), 1);

    // The hook has run by the time rename() returns, so `handed` is checked without waiting. The
    // row changes only when the list has been read again.
    history->rename(session.id, QStringLiteral("新名字"));
    EXPECT_EQ(handed, QStringList{QStringLiteral("renamed 新名字")});
    ASSERT_TRUE(waitUntil(
        [&] { return history->sessions().front().displayTitle == QStringLiteral("新名字"); }));

    history->remove(session.id);
    EXPECT_EQ(handed.last(), QStringLiteral("deleted ") + session.id.toString());
    ASSERT_TRUE(waitUntil([&] { return history->sessions().isEmpty(); }));

    EXPECT_TRUE(history->refusal().isEmpty());
}

// A rename or delete that the store refuses says why, in the notice and in
// the browser's refusal, changes nothing on disk, and the list is read
// again: its rows show what the files hold. The next change that succeeds
// takes the refusal away.
TEST_F(HistoryOnItsOwn, ARefusedRenameOrDeleteSaysWhyAndTheRowShowsWhatIsStored) {
    // Stands outside the data folder and takes the real sessions folder below.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const auto history = make();
    SavedSession weekly = makeSession({QStringLiteral("周会第一句")}, harness.now);
    // Only this session gets a title. The other goes by its first line, 评审第一句, which is how the
    // last message of this test names it.
    weekly.title = QStringLiteral("周会");
    const SavedSession review =
        makeSession({QStringLiteral("评审第一句")}, harness.now.addDays(-1));
    ASSERT_EQ(savedAndListed(*history, {weekly, review}).size(), 2);
    // The path and bytes are taken while the folder is still a plain one. After the move only the
    // file name in the path is used.
    const QString weeklyFile = *SessionStore::fileURL(weekly.id);
    const QByteArray weeklyBytes = bytesOf(weeklyFile);

    // The sessions folder becomes a link to where it now is: read through,
    // never changed through.
    const QString elsewhere = outside.filePath(QStringLiteral("sessions"));
    // The move comes first because a link cannot be made under a name that is taken.
    ASSERT_TRUE(QDir().rename(SessionStore::sessionsFolder(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, SessionStore::sessionsFolder()));
    const QString why =
        SessionStore::sessionsFolder() + QStringLiteral(" 是符号链接，程序不会经由链接改动文件");
    struct Case {
        const char* name;
        std::function<void()> change;
        QString said;
    };
    // A name of blanks only is refused for the same reason and in the same words as an ordinary
    // one.
    const Case cases[] = {
        {"delete", [&] { history->remove(weekly.id); },
         QStringLiteral("未能删除历史会话「周会」：%1。").arg(why)},
        {"rename", [&] { history->rename(weekly.id, QStringLiteral("新名字")); },
         QStringLiteral("未能重命名历史会话「周会」：%1。").arg(why)},
        {"rename to nothing", [&] { history->rename(weekly.id, QStringLiteral("  ")); },
         QStringLiteral("未能重命名历史会话「周会」：%1。").arg(why)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        const int read = history->worker().filesRead();
        // New for each case, so it counts from zero. At most one signal, not exactly one: the
        // third case's text equals the second's, so the refusal need not change.
        QSignalSpy told(history.get(), &HistoryController::refusalChanged);
        c.change();
        // The notice is all that is handed over: neither the renamed nor the deleted hook ran.
        EXPECT_EQ(handed, QStringList{QStringLiteral("notice ") + c.said});
        EXPECT_EQ(history->refusal(), c.said);
        EXPECT_LE(told.size(), 1);
        // Waits for the reading in progress, so the rows checked below are settled.
        ASSERT_TRUE(waitFor(history->loaded()));
        EXPECT_GE(history->worker().filesRead(), read);
        // Read where the file really lies, not through the link.
        EXPECT_EQ(bytesOf(elsewhere + QLatin1Char('/') + QFileInfo(weeklyFile).fileName()),
                  weeklyBytes);
        ASSERT_EQ(history->sessions().size(), 2);
        EXPECT_EQ(history->sessions().front().displayTitle, QStringLiteral("周会"));
    }

    // Back in place, the folder takes changes again.
    ASSERT_TRUE(QFile::remove(SessionStore::sessionsFolder()));
    ASSERT_TRUE(QDir().rename(elsewhere, SessionStore::sessionsFolder()));
    // The refusal is gone as soon as the rename returns; the new title in the list has to be
    // waited for.
    history->rename(weekly.id, QStringLiteral("周会（定稿）"));
    EXPECT_TRUE(history->refusal().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        return history->sessions().front().displayTitle == QStringLiteral("周会（定稿）");
    }));

    // A file gone behind the program's back: said so, and its row goes.
    ASSERT_TRUE(QFile::remove(*SessionStore::fileURL(review.id)));
    // Drops what the successful rename handed over, so that the list holds only the delete's
    // notice.
    handed.clear();
    history->remove(review.id);
    const QString gone = QStringLiteral("未能删除历史会话「评审第一句」：文件已不存在。");
    EXPECT_EQ(handed, QStringList{QStringLiteral("notice ") + gone});
    EXPECT_EQ(history->refusal(), gone);
    ASSERT_TRUE(waitUntil([&] { return history->sessions().size() == 1; }));
    // A refusal can also be taken away by hand, without a change that succeeds.
    history->clearRefusal();
    EXPECT_TRUE(history->refusal().isEmpty());
}

TEST_F(HistoryOnItsOwn, OnceTheProgramIsEndingTheFolderIsNotReadAgain) {
    const auto history = make();
    ASSERT_TRUE(waitFor(history->loaded()));
    const int read = history->worker().filesRead();
    // Gives a reload something to find: had the folder been read again, this session would be in
    // the list.
    ASSERT_TRUE(SessionStore::save(makeSession({QStringLiteral("晚到")}, harness.now)));
    ending = true;
    const QFuture<void> reload = history->reload();
    // Finished already on return, so whoever waits for a reload while the program ends is not held
    // up.
    EXPECT_TRUE(reload.isFinished());
    // Time for a stray read to show itself before the count is compared.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(history->worker().filesRead(), read);
    EXPECT_TRUE(history->sessions().isEmpty());
}

} // namespace
