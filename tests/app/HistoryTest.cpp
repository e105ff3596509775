/*
 * Drives a whole AppState, built by AppHarness, through archiving, reviewing, renaming, deleting
 * and listing saved sessions. Results are compared across three places: the session on screen, the
 * files that SessionStore reads back, and the list published by history(). Screen and files are
 * checked straight after a call, while the list is filled by a worker, so a test waits for it
 * before reading its rows. The setters that take AppStateTestAccess::key() put the state into a
 * phase or a dirty draft without a real recording, and harness.now is the clock that dates are
 * compared with.
 */
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"
#include "app/LiveIntake.h"

#include <gtest/gtest.h>

#include "app/HistoryController.h"
#include "app/HistoryWorker.h"
#include "data/HTMLExportSavePanel.h"

#include <QSignalSpy>

namespace {

using Phase = StateEnums::Phase;

// Looks on disk rather than in the app's list, so a test sees what was written without waiting for
// the history worker. The result is nullopt when no stored session has the id; callers that
// dereference it at once rely on the file being there.
std::optional<SavedSession> storedSession(const QUuid& id) {
    for (const SavedSession& session : SessionStore::loadAll()) {
        if (session.id == id) {
            return session;
        }
    }
    return std::nullopt;
}

TEST(History, NewSessionArchivesAndStartsAfresh) {
    AppHarness harness;
    AppState& state = harness.make();
    state.session()->assignLanguage(StateEnums::AudioLanguage::Zh, AppStateTestAccess::key());
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二")});
    state.session()->terms().append({TermCard{.term = QStringLiteral("RAG"), .expansion = {}, .explanation = QStringLiteral("检索增强")}});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // Puts a draft file on disk first, so that the later check for its absence tests a removal and
    // not a file that was never written.
    state.saveDraftIfDirty();
    // Both values are read before newSession(), which empties the transcript and gives the session
    // another id.
    const QUuid archivedID = state.session()->currentSessionID();
    const QDateTime firstLine = state.session()->transcript().at(0).date;

    // With the clock moved on, the start date expected of the new session differs from the time at
    // which the old one was set up.
    harness.advance(60);
    state.newSession();
    const auto archived = storedSession(archivedID);
    ASSERT_TRUE(archived.has_value());
    // An archive with lines is dated by its first line, not by the moment of archiving.
    // SnapshotDates covers a session that has only cards.
    EXPECT_EQ(archived->date, firstLine);
    EXPECT_EQ(archived->language, QStringLiteral("zh"));
    EXPECT_EQ(archived->source, QStringLiteral("系统音频"));
    EXPECT_FALSE(archived->title.has_value());
    EXPECT_EQ(texts(*archived), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    ASSERT_EQ(archived->terms.size(), 1);

    EXPECT_TRUE(state.session()->transcript().isEmpty());
    EXPECT_TRUE(state.session()->terms().isEmpty());
    EXPECT_NE(state.session()->currentSessionID(), archivedID);
    EXPECT_EQ(state.session()->currentSessionStartDate(), harness.now);
    EXPECT_FALSE(state.session()->draftDirty());
    // Draft writes can still be under way when newSession() returns, so they have to finish before
    // the file's absence means anything.
    SessionStore::waitForDraftWrites();
    EXPECT_FALSE(QFile::exists(draftPath()));
    ASSERT_TRUE(waitForHistory(state));
    ASSERT_EQ(state.history()->sessions().size(), 1);
    EXPECT_EQ(state.history()->sessions().front().id, archivedID);
}

// With neither lines nor cards there is nothing to archive: the session still gets a new id, but
// no file appears.
TEST(History, NewSessionWithNothingSavesNothing) {
    AppHarness harness;
    AppState& state = harness.make();
    const QUuid before = state.session()->currentSessionID();
    state.newSession();
    EXPECT_NE(state.session()->currentSessionID(), before);
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());
}

TEST(History, AFailedArchiveChangesNothing) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("保留")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    state.saveDraftIfDirty();
    // This second line exists only in memory, as the draft was saved before it. The failed archive
    // must therefore keep both the text and the dirty flag, or the line would not reach the next
    // draft.
    appendLines(state, {QStringLiteral("未存草稿")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    const QUuid id = state.session()->currentSessionID();
    // Opening for writing creates a plain file under the name the store needs for its folder,
    // which makes the save inside newSession() fail.
    QFile blocker(DataFolder::filePath(QStringLiteral("sessions")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    state.newSession();
    EXPECT_EQ(state.session()->notice(), QStringLiteral("历史会话保存失败，原内容仍保留在界面上。"));
    EXPECT_EQ(texts(state), (QStringList{QStringLiteral("保留"), QStringLiteral("未存草稿")}));
    EXPECT_EQ(state.session()->currentSessionID(), id);
    EXPECT_TRUE(state.session()->draftDirty());
    // The earlier draft must survive too: after a failed archive it is the only copy of the
    // session on disk.
    EXPECT_TRUE(readDraft().has_value());

    // Opening a saved session is abandoned the same way.
    state.openHistorySession(makeSession({QStringLiteral("other")}, harness.now));
    EXPECT_FALSE(state.session()->viewingHistory().has_value());
    // Two lines are the running session's own; the session that was to be opened has one.
    EXPECT_EQ(state.session()->transcript().count(), 2);
}

TEST(History, OpeningASavedSessionArchivesTheRunningOneFirst) {
    AppHarness harness;
    AppState& state = harness.make();
    SavedSession saved = makeSession({QStringLiteral("旧一"), QStringLiteral("旧二")}, harness.now.addDays(-1));
    // An original equal to the text does not count as an edit, so this line must come back without
    // an originalText. The next line's original differs from its text and has to be kept.
    saved.lines[0].originalText = saved.lines[0].text; // stored, but no edit
    saved.lines[1].originalText = QStringLiteral("旧二原文");
    saved.lines[1].speaker = {.kind = Speaker::Kind::Peer};
    saved.terms.append({.term = QStringLiteral("K8s"), .expansion = QStringLiteral("Kubernetes"), .explanation = {}});
    ASSERT_TRUE(SessionStore::save(saved));

    state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    appendLines(state, {QStringLiteral("实时")});
    // Both interim texts are filled so that the checks after opening can show that the review
    // clears them.
    state.live()->assignPeerInterim(QStringLiteral("半句"), AppStateTestAccess::key());
    state.live()->assignInterimText(QStringLiteral("半句"), AppStateTestAccess::key());
    // The edit is left open on purpose. Opening the review has to commit its draft before
    // archiving, so the archive must read 实时（改） and not 实时.
    ASSERT_TRUE(state.editing()->begin(state.session()->transcript().at(0).id));
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("实时（改）"));
    AppStateTestAccess::setPendingTermSuggestion(
        state, TermCorrectionSuggestion{.wrongTerm = QStringLiteral("酷伯"),
                                        .correctedTerm = QStringLiteral("Kubernetes")});
    const QUuid liveID = state.session()->currentSessionID();

    state.openHistorySession(saved);
    EXPECT_EQ(state.session()->phase(), Phase::Idle) << "the recording stops before the review shows";
    EXPECT_FALSE(state.editing()->pendingTermSuggestion().has_value());
    const auto archived = storedSession(liveID);
    ASSERT_TRUE(archived.has_value()) << "the live session is in the history before the review shows";
    EXPECT_EQ(texts(*archived), QStringList{QStringLiteral("实时（改）")});

    ASSERT_TRUE(state.session()->viewingHistory().has_value());
    EXPECT_EQ(state.session()->viewingHistory()->id, saved.id);
    EXPECT_EQ(texts(state), (QStringList{QStringLiteral("旧一"), QStringLiteral("旧二")}));
    EXPECT_FALSE(state.session()->transcript().at(0).originalText.has_value());
    EXPECT_EQ(state.session()->transcript().at(1).originalText, QStringLiteral("旧二原文"));
    EXPECT_EQ(state.session()->transcript().at(1).speaker.kind, Speaker::Kind::Peer);
    ASSERT_EQ(state.session()->terms().count(), 1);
    EXPECT_EQ(state.session()->terms().at(0).expansion, QStringLiteral("Kubernetes"));
    EXPECT_EQ(state.live()->interimText(), QString());
    EXPECT_EQ(state.live()->peerInterim(), QString());
    // A review does not take over the session id: currentSessionID() still names the live session,
    // while viewingHistory() carries the id of the one on show.
    EXPECT_EQ(state.session()->currentSessionID(), liveID);
    ASSERT_TRUE(waitForHistory(state));
    // The two rows are the session saved at the start and the live one archived on the way into
    // the review.
    EXPECT_EQ(state.history()->sessions().size(), 2);
}

TEST(History, ASecondReviewWritesTheOpenEditIntoTheFirstSessionsFile) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession first = makeSession({QStringLiteral("第一场")}, harness.now.addDays(-2));
    const SavedSession second = makeSession({QStringLiteral("第二场")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(first));
    ASSERT_TRUE(SessionStore::save(second));
    state.openHistorySession(first);
    // Read during the first review, to show at the end that moving from one review to another
    // leaves the live session's id alone.
    const QUuid liveID = state.session()->currentSessionID();
    ASSERT_TRUE(state.editing()->begin(state.session()->transcript().at(0).id));
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("第一场（改）"));

    state.openHistorySession(second);
    // The open edit belongs to the session being left, so it goes to the first file. The check on
    // the second file catches a draft written to the session being opened instead.
    EXPECT_EQ(texts(*storedSession(first.id)), QStringList{QStringLiteral("第一场（改）")});
    EXPECT_EQ(texts(*storedSession(second.id)), QStringList{QStringLiteral("第二场")});
    EXPECT_EQ(SessionStore::loadAll().size(), 2) << "no archive while switching reviews";
    EXPECT_EQ(state.session()->viewingHistory()->id, second.id);
    EXPECT_EQ(state.session()->currentSessionID(), liveID);
}

// Tries both ways out of a review, closeHistory() and newSession(). The lines on show already have
// a file, so archiving them on the way out would make a second one; the final count of 1 rules
// that out.
TEST(History, ClosingAReviewReturnsToAnEmptyLiveSession) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession saved = makeSession({QStringLiteral("旧")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(saved));
    state.openHistorySession(saved);
    state.closeHistory();
    EXPECT_FALSE(state.session()->viewingHistory().has_value());
    EXPECT_TRUE(state.session()->transcript().isEmpty());
    state.openHistorySession(saved);
    state.newSession();
    EXPECT_FALSE(state.session()->viewingHistory().has_value());
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

TEST(History, DeletingTheReviewedSessionUnderEditLeavesNoFile) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession reviewed = makeSession({QStringLiteral("将被删除")}, harness.now.addDays(-1));
    const SavedSession other = makeSession({QStringLiteral("留下")}, harness.now.addDays(-2));
    ASSERT_TRUE(SessionStore::save(reviewed));
    ASSERT_TRUE(SessionStore::save(other));
    state.openHistorySession(reviewed);
    ASSERT_TRUE(state.editing()->begin(state.session()->transcript().at(0).id));
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("改过的句子"));

    // Here the open edit has to be dropped. Committing it, as a switch between reviews does, would
    // write the deleted session's file again.
    state.history()->remove(reviewed.id);
    EXPECT_FALSE(SessionStore::fileURL(reviewed.id).has_value()) << "the open edit must not bring the file back";
    EXPECT_FALSE(state.session()->viewingHistory().has_value());
    EXPECT_TRUE(state.session()->transcript().isEmpty());
    EXPECT_FALSE(state.editing()->lineID().has_value());
    EXPECT_FALSE(state.session()->notice().has_value());
    ASSERT_TRUE(waitForHistory(state));
    ASSERT_EQ(state.history()->sessions().size(), 1);
    EXPECT_EQ(state.history()->sessions().front().id, other.id);

    // Deleting another session (or one that is gone) only changes the list.
    state.openHistorySession(other);
    // This id was deleted above, so the call finds no file, and it is not the session under review
    // either; the review of the other session must stay open.
    state.history()->remove(reviewed.id);
    EXPECT_TRUE(state.session()->viewingHistory().has_value());
}

TEST(History, RenamingUpdatesTheReviewAndTheList) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession saved = makeSession({QStringLiteral("内容")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(saved));
    state.openHistorySession(saved);

    // The surrounding blanks are trimmed, so the stored title is 周会. The review shows it at once,
    // the list after the worker has read the file again.
    state.history()->rename(saved.id, QStringLiteral("  周会  "));
    EXPECT_EQ(state.session()->viewingHistory()->title, QStringLiteral("周会"));
    ASSERT_TRUE(waitForHistory(state));
    EXPECT_EQ(state.history()->sessions().front().title, QStringLiteral("周会"));

    // A name made only of white space is empty after trimming, and this clears the title to
    // nullopt instead of storing an empty string.
    state.history()->rename(saved.id, QStringLiteral(" \n"));
    EXPECT_FALSE(state.session()->viewingHistory()->title.has_value());
    EXPECT_FALSE(storedSession(saved.id)->title.has_value());

    // One the store refuses says so: here no file holds the session.
    state.history()->rename(QUuid::createUuid(), QStringLiteral("无此会话"));
    // The random id has no title to quote, so the notice uses the wording for an unnamed session.
    EXPECT_EQ(state.session()->notice(),
              QStringLiteral("未能重命名历史会话「未命名会话」：文件已不存在。"));
    EXPECT_FALSE(storedSession(saved.id)->title.has_value());
}

TEST(History, SnapshotDates) {
    AppHarness harness;
    AppState& state = harness.make();
    // A session without lines or cards gives no snapshot at all.
    EXPECT_FALSE(state.sessionSnapshot().has_value());

    // Cards only: the snapshot without a date takes the session's start, the
    // archive takes the time of archiving.
    state.session()->terms().append({TermCard{.term = QStringLiteral("LLM"), .expansion = {}, .explanation = {}}});
    EXPECT_EQ(state.sessionSnapshot()->date, state.session()->currentSessionStartDate());
    // Separates the session's start from the time of archiving; without the step both dates would
    // be equal and the next check could not tell them apart.
    harness.advance(120);
    const QUuid id = state.session()->currentSessionID();
    ASSERT_TRUE(state.archiveCurrentSession());
    EXPECT_EQ(storedSession(id)->date, harness.now);

    // The source refers to the microphone by its uid, and the readable name comes from the device
    // list, so a device with uid usb must be listed. Archiving alone leaves the card in the
    // session, which is why there is still a snapshot to read here.
    state.session()->assignSource(AudioSource::systemAndMic(QStringLiteral("usb")), AppStateTestAccess::key());
    state.audioCapture()->assignInputDevices(
        {AudioInputDevice{
            .id = 3, .uid = QStringLiteral("usb"), .name = QStringLiteral("USB 麦克风")}},
        AppStateTestAccess::key());
    EXPECT_EQ(state.sessionSnapshot()->source, QStringLiteral("系统音频 + USB 麦克风"));
}

TEST(History, SourceDisplayNames) {
    AppHarness harness;
    AppState& state = harness.make();
    state.audioCapture()->assignInputDevices(
        {AudioInputDevice{
            .id = 1, .uid = QStringLiteral("a"), .name = QStringLiteral("内置麦克风")}},
        AppStateTestAccess::key());
    // The uid gone is not in the device list, so it stands for an unplugged microphone: the name
    // falls back to the plain 麦克风, alone or after the system audio.
    const std::vector<std::pair<AudioSource, QString>> cases = {
        {AudioSource::system(), QStringLiteral("系统音频")},
        {AudioSource::microphone(QStringLiteral("a")), QStringLiteral("内置麦克风")},
        {AudioSource::microphone(QStringLiteral("gone")), QStringLiteral("麦克风")},
        {AudioSource::systemAndMic(QStringLiteral("a")), QStringLiteral("系统音频 + 内置麦克风")},
        {AudioSource::systemAndMic(QStringLiteral("gone")), QStringLiteral("系统音频 + 麦克风")},
    };
    for (const auto& [source, name] : cases) {
        state.session()->assignSource(source, AppStateTestAccess::key());
        EXPECT_EQ(state.sourceDisplayName(), name);
    }
}

// The list arrives from a worker and says it is loading until then; asking
// for it again while it is read, or with nothing changed, reads no file a
// second time and hands over no row twice.
TEST(History, ReopeningReadsOnlyWhatChanged) {
    AppHarness harness;
    QList<SavedSession> saved;
    for (int i = 0; i < 40; ++i) {
        // Each session is one day older than the one before. The list runs from newest to oldest,
        // so row i is saved.at(i), which the index checks below depend on.
        saved.append(makeSession({QStringLiteral("会话 %1").arg(i)}, harness.now.addDays(-1 - i)));
        ASSERT_TRUE(SessionStore::save(saved.back()));
    }
    AppState& state = harness.make();
    SessionListModel& list = *state.history()->model();
    // The spies are attached before anything is waited for, so that the first delivery of rows is
    // counted too.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    EXPECT_TRUE(list.loading());
    // The browser opened three times while the first read runs.
    for (int i = 0; i < 3; ++i) {
        (void)state.history()->reload();
    }
    ASSERT_TRUE(waitForHistory(state));
    EXPECT_FALSE(list.loading());
    ASSERT_EQ(state.history()->sessions().size(), 40);
    EXPECT_EQ(state.history()->sessions().front().id, saved.front().id);
    // One read for each of the 40 files, although reload() was called three times while the first
    // read was still running.
    EXPECT_EQ(state.history()->worker().filesRead(), 40);
    EXPECT_EQ(removed.count() + reset.count(), 0);
    // The first delivery may come in one insertion or in several, so later counts are compared
    // with this number and not with a fixed one.
    const int insertions = int(inserted.count());

    // Reopened with nothing changed: nothing read, nothing handed over.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(waitFor(state.history()->reload()));
    }
    EXPECT_EQ(state.history()->worker().filesRead(), 40);
    EXPECT_EQ(inserted.count(), insertions);

    // One renamed, one gone, one new: three rows change, one file is read
    // for each of the two that are new or rewritten. The renamed one, whose
    // text the search indexes hold, is listed again under a new key, in
    // place of its old row.
    ASSERT_TRUE(waitUntil([&] { return !state.history()->worker().indexing(); }));
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(SessionStore::rename(saved.at(3).id, QStringLiteral("改名")));
    ASSERT_TRUE(SessionStore::remove(saved.at(5).id));
    ASSERT_TRUE(SessionStore::save(makeSession({QStringLiteral("新的")}, harness.now)));
    ASSERT_TRUE(waitFor(state.history()->reload()));
    // 40 from the first read, plus the renamed file and the new one; the deleted file needs no
    // reading.
    EXPECT_EQ(state.history()->worker().filesRead(), 42);
    EXPECT_EQ(changed.count(), 0);
    // The spies count signals, not rows. Old rows 3 and 5 are not adjacent, so their removal takes
    // two signals, and so does inserting the new session at row 0 and the renamed one at row 4.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), insertions + 2);
    // The renamed session was row 3; the new one, dated now, goes on top and moves it to row 4.
    EXPECT_EQ(state.history()->sessions().at(4).displayTitle, QStringLiteral("改名"));
    EXPECT_EQ(reset.count(), 0);
}

// The list holds no lines: opening, copying and exporting a row read its
// file first. A file gone meanwhile is told in the notice and leaves the
// list; of two opens the later one wins.
TEST(History, ListedSessionsAreReadFromTheirFilesWhenUsed) {
    AppHarness harness;
    const SavedSession first =
        makeSession({QStringLiteral("甲一"), QStringLiteral("甲二")}, harness.now.addDays(-1));
    const SavedSession second = makeSession({QStringLiteral("乙一")}, harness.now.addDays(-2));
    const SavedSession gone = makeSession({QStringLiteral("丙一")}, harness.now.addDays(-3));
    for (const SavedSession& session : {first, second, gone}) {
        ASSERT_TRUE(SessionStore::save(session));
    }
    AppState& state = harness.make();
    ASSERT_TRUE(waitForHistory(state));
    // A copy of the rows, kept so that the third entry can still be opened after its file has been
    // deleted.
    const QList<HistoryEntry> listed = state.history()->sessions();
    ASSERT_EQ(listed.size(), 3);

    (void)state.history()->open(listed.at(0));
    ASSERT_TRUE(waitFor(state.history()->open(listed.at(1))));
    // The condition cannot become true, so this only lets time pass. A late result of the first
    // open would arrive now and replace the second session.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state.session()->viewingHistory()->id, second.id) << "the later open wins";
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("乙一")});

    ASSERT_TRUE(waitFor(state.history()->copyMarkdown(listed.at(0))));
    ASSERT_TRUE(waitUntil([&] { return harness.desktop->copied.size() == 1; }));
    // 甲二 is the second line of the session, which a list row does not hold, so finding it shows
    // that the file was read.
    EXPECT_TRUE(harness.desktop->copied.front().contains(QStringLiteral("甲二")));

    ASSERT_TRUE(waitFor(state.history()->exportHTML(listed.at(0))));
    ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == 1; }));
    EXPECT_EQ(harness.saveDialog->requests.front(),
              HTMLExporter::savePanelRequest(first, harness.state().languageModel()->isReady()));

    // Deleted through the store and not through history(), so the app still lists a row whose file
    // is gone.
    ASSERT_TRUE(SessionStore::remove(gone.id));
    ASSERT_TRUE(waitFor(state.history()->open(listed.at(2))));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("读取历史会话失败：文件已不存在"));
    EXPECT_EQ(state.session()->viewingHistory()->id, second.id);
    // The failed open itself makes the list drop the row; the test asks for no reload.
    ASSERT_TRUE(waitUntil([&] { return state.history()->sessions().size() == 2; }));
}

} // namespace
