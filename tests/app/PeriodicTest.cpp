/*
 * Checks what the app does without being asked: reloading the term list and scene text from their
 * files, autosaving the draft, sending its first requests after startup, and saving when the
 * program ends. Most tests call the step directly; two switch on background work to see that
 * timers and the event loop trigger it. Memory and disk are compared throughout: lines go into the
 * transcript, a dirty flag marks them as unsaved, autosave turns them into a draft, and
 * termination turns them into an archived session and removes the draft.
 */
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"
#include "RecordingServer.h"
#include "app/OllamaController.h"
#include "app/TermExplanation.h"
#include "app/UpdateController.h"

#include "data/ScenePrompt.h"
#include "data/UserTerms.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

using Phase = StateEnums::Phase;

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper and the calling
// test goes on, though it is still marked as failed.
void writeTermsFile(const QStringList& lines) {
    ASSERT_TRUE(UserTerms::save(lines));
}

TEST(Periodic, TermListReloadAppliesOnlyARealChange) {
    AppHarness harness;
    // Written before the app is made, so that it starts with this content and the identical
    // rewrite below is no change.
    writeTermsFile({QStringLiteral("Kafka")});
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    // The engine starts without hotwords, so any it holds later came from a reload that was
    // applied.
    AppStateTestAccess::setEngine(state, engine);
    // Hotwords from a second source. A reload must keep them and put them after the user's terms.
    state.explanation()->assignHotwords({QStringLiteral("Flink")}, AppStateTestAccess::key());

    // Written again with the same content: nothing happens.
    writeTermsFile({QStringLiteral("Kafka")});
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_FALSE(sessionLogText().contains(QStringLiteral("user terms:")));
    EXPECT_TRUE(engine->hotwords().isEmpty());

    // All four lines contain the misheard "light m", so only their state decides. The first is
    // free; the others get a pending correction, an edit by hand and an open editor, and must stay
    // as they are.
    appendLines(state, {QStringLiteral("we use light m here"), QStringLiteral("light m is pending"),
                        QStringLiteral("light m edited"), QStringLiteral("light m under edit")});
    // Returns a copy, so a line is changed by editing the copy and putting it back with replace().
    auto line = [&](int i) { return state.session()->transcript().at(i); };
    TranscriptLine pending = line(1);
    pending.pendingCorrection = true;
    state.session()->transcript().replace(1, pending);
    TranscriptLine edited = line(2);
    // An original text is what marks a line as edited by hand.
    edited.originalText = QStringLiteral("light m by hand");
    state.session()->transcript().replace(2, edited);
    ASSERT_TRUE(state.editing()->begin(line(3).id));

    // The right side of the arrow is what was heard, the left side what it should become.
    writeTermsFile({QStringLiteral("Kafka"), QStringLiteral("LiteLLM <= light m")});
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(),
              (QStringList{QStringLiteral("Kafka"), QStringLiteral("LiteLLM <= light m")}));
    // Only the left side of an entry reaches the engine: "light m" is the mistake and must not
    // become a hotword.
    EXPECT_EQ(engine->hotwords(), (QStringList{QStringLiteral("Kafka"), QStringLiteral("LiteLLM"), QStringLiteral("Flink")}));
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral("user terms: Kafka, LiteLLM <= light m")));
    // The lines are rewritten on a worker and appear together.
    ASSERT_TRUE(waitUntil([&] { return line(0).text != QStringLiteral("we use light m here"); }));
    EXPECT_EQ(texts(state), (QStringList{QStringLiteral("we use LiteLLM here"), QStringLiteral("light m is pending"),
                                         QStringLiteral("light m edited"), QStringLiteral("light m under edit")}));
    // The rewrite changed the transcript, so it has to be marked as unsaved for the next autosave
    // to write it.
    EXPECT_TRUE(state.session()->draftDirty());
}

TEST(Periodic, AnEmptiedSceneFileIsTakenAsAChange) {
    AppHarness harness;
    ScenePrompt::save(QStringLiteral("云原生评审"));
    AppState& state = harness.make();
    // The scene text is read while the app is made, with no reload needed.
    EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("云原生评审"));
    // Written again with the same content: nothing happens.
    ScenePrompt::save(QStringLiteral("云原生评审"));
    ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
    EXPECT_FALSE(sessionLogText().contains(QStringLiteral("scene prompt:")));

    // An emptied file is a valid new value and not a failed read, so the old text must not survive
    // it.
    ScenePrompt::save(QString());
    ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
    // Qt compares null and empty strings as equal, so this holds for either.
    EXPECT_EQ(state.domain()->scenePrompt(), QString());
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral("scene prompt: (空)")));
}

TEST(Periodic, TheTimersRunTheReloadAndTheAutosave) {
    AppHarness harness;
    AppState& state = harness.make([](AppEnvironment& env) {
        // Switches on the timers; the intervals are cut to 20 ms so that the test need not wait
        // long.
        env.startBackgroundWork = true;
        env.intervals.termsReload = std::chrono::milliseconds(20);
        env.intervals.draftSave = std::chrono::milliseconds(20);
    });
    // Written after the app was made, so these terms can only arrive through a reload.
    writeTermsFile({QStringLiteral("Kubernetes")});
    appendLines(state, {QStringLiteral("第一句")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    EXPECT_TRUE(waitUntil(
        [&] { return state.domain()->userTerms() == QStringList{QStringLiteral("Kubernetes")}; }));
    // The flag falls once the autosave has run, and only then is the draft read.
    EXPECT_TRUE(waitUntil([&] { return !state.session()->draftDirty(); }));
    const auto draft = readDraft();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(texts(*draft), QStringList{QStringLiteral("第一句")});
    // The draft carries the ID of the live session, not a new one.
    EXPECT_EQ(draft->id, state.session()->currentSessionID());
}

TEST(Periodic, TheStartupTaskRunsAfterTheConstructorOllamaFirst) {
    RecordingServer server;
    server.loop.server.Get("/api/tags", [&](const httplib::Request& request, httplib::Response& response) {
        server.record(request);
        response.set_content(Replies::ollamaTags({QStringLiteral("qwen3.5:4b")}), "application/json");
    });
    // The update check gets an error on purpose, to show that a failure at startup stays silent.
    server.loop.server.Get("/api/public/config", [&](const httplib::Request& request, httplib::Response& response) {
        server.record(request);
        response.status = 500;
    });
    ASSERT_TRUE(server.start());
    AppHarness harness;
    AppState& state = harness.make([&](AppEnvironment& env) {
        env.startBackgroundWork = true;
        env.ollamaBaseURL = server.url();
        env.updateServiceBaseURL = server.url();
    });
    // Time enough for a request that the constructor had already sent, with
    // no event processed: only a task queued for the event loop stays unsent.
    QThread::msleep(200);
    EXPECT_TRUE(server.seen().empty()) << "nothing may run before the constructor has returned";

    // Waits for both requests, processing events meanwhile, so the queued startup task can run at
    // last.
    ASSERT_TRUE(waitUntil([&] { return server.seen().size() >= 2; }));
    const auto seen = server.seen();
    EXPECT_EQ(seen[0].path, "/api/tags");
    EXPECT_EQ(seen[1].path, "/api/public/config");
    // The listing has been taken in by now, since it comes before the update check.
    EXPECT_TRUE(state.ollama()->daemonRunning());
    // A silent check that fails shows nothing.
    EXPECT_EQ(state.update()->updateState().kind, UpdateUIState::Kind::Idle);
}

// While a history session is on screen the autosave must neither write nor clear the dirty flag.
// The live lines would otherwise count as saved without being on disk.
TEST(Periodic, DraftAutosaveWaitsForTheLiveSession) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("live")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    state.session()->assignViewingHistory(makeSession({QStringLiteral("old")}, harness.now),
                               AppStateTestAccess::key());
    state.saveDraftIfDirty();
    EXPECT_FALSE(readDraft().has_value());
    EXPECT_TRUE(state.session()->draftDirty());

    // Back in the live session, the same call now writes, with the flag left over from before.
    state.session()->assignViewingHistory(std::nullopt, AppStateTestAccess::key());
    state.saveDraftIfDirty();
    EXPECT_TRUE(readDraft().has_value());

    // The last line gone: the draft is removed, not written empty.
    state.session()->transcript().setLines({});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    state.saveDraftIfDirty();
    // Removal goes through the same background writes as saving, so the file may still be there
    // until they are finished.
    SessionStore::waitForDraftWrites();
    EXPECT_FALSE(QFile::exists(draftPath()));
}

TEST(Termination, ArchivesOnceAndLeavesNoDraft) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // Puts a draft on disk first, so that its absence after termination means it was removed.
    state.saveDraftIfDirty();
    appendLines(state, {QStringLiteral("三")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // An edit that holds only spaces keeps its line, without a notice.
    ASSERT_TRUE(state.editing()->begin(state.session()->transcript().at(0).id));
    // Committing this text would blank the first line. Termination has to close the editor and
    // keep the old text, as the archived lines show.
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("   "));

    state.handleTermination();
    EXPECT_TRUE(state.hasHandledTermination());
    EXPECT_FALSE(state.session()->notice().has_value());
    EXPECT_FALSE(state.editing()->lineID().has_value());
    EXPECT_FALSE(QFile::exists(draftPath()));
    // The archive is filed under the current session's ID.
    const auto stored = SessionStore::fileURL(state.session()->currentSessionID());
    ASSERT_TRUE(stored.has_value());
    const auto sessions = SessionStore::loadAll();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(texts(sessions.front()), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));

    // A second call (the quit command ran it before the platform's own
    // notice) changes nothing.
    appendLines(state, {QStringLiteral("四")});
    state.handleTermination();
    // Still three lines: the fourth came after the archive, and the second call did not write
    // again.
    EXPECT_EQ(texts(SessionStore::loadAll().front()).size(), 3);
}

// A logout may be cancelled, and some desktops ask at a mere checkpoint:
// the request only saves, and the quit that follows still archives. The
// user may be typing meanwhile: the editor stays open with its text, and
// the draft holds that text, should the session end without a quit.
TEST(Termination, ASessionManagerSaveKeepsRecordingAndEditingAndTheQuitStillArchives) {
    AppHarness harness;
    AppState& state = harness.make();
    state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二")});
    const QUuid edited = state.session()->transcript().at(1).id;
    ASSERT_TRUE(state.editing()->begin(edited));
    // Text as it stands in the middle of typing, with the bracket still open, to tell it from the
    // finished edit further down.
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("二（改"));

    state.saveForSessionEnd();
    EXPECT_FALSE(state.hasHandledTermination());
    EXPECT_EQ(state.session()->phase(), Phase::Running);
    EXPECT_EQ(state.editing()->lineID(), edited);
    EXPECT_EQ(state.editing()->draft(), QStringLiteral("二（改"));
    EXPECT_EQ(state.session()->transcript().at(1).text, QStringLiteral("二")) << "nothing is committed";
    // No wait here: the request itself has let the write land.
    auto draft = draftOnDisk();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(texts(*draft), (QStringList{QStringLiteral("一"), QStringLiteral("二（改")}));
    // The typed text goes into the draft as an edit, with the old text kept beside it, while the
    // transcript itself is unchanged.
    EXPECT_EQ(draft->lines[1].originalText, QStringLiteral("二"));
    // Nothing may be archived yet, because the session may go on.
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());

    // The next autosave writes the lines as shown again.
    state.saveDraftIfDirty();
    draft = readDraft();
    ASSERT_TRUE(draft.has_value());
    // The draft now holds the transcript without the open edit. The earlier save must therefore
    // not count as having saved these lines, or this call would have written nothing.
    EXPECT_EQ(texts(*draft), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));

    // The user finishes typing; the quit saves the edit as usual.
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("二（改）"));

    appendLines(state, {QStringLiteral("三")});
    state.handleTermination();
    // Termination stops a running session before it archives.
    EXPECT_EQ(state.session()->phase(), Phase::Idle);
    const auto sessions = SessionStore::loadAll();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(texts(sessions.front()),
              (QStringList{QStringLiteral("一"), QStringLiteral("二（改）"), QStringLiteral("三")}));
    EXPECT_FALSE(QFile::exists(draftPath()));
}

TEST(Termination, AFailedArchiveLeavesTheWholeSessionInTheDraft) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // This draft holds two lines only, so finding three at the end proves that termination wrote
    // it again.
    state.saveDraftIfDirty();
    // Lines after the last autosave, and a history folder that cannot be made.
    appendLines(state, {QStringLiteral("三")});
    state.session()->assignDraftDirty(true, AppStateTestAccess::key());
    // A plain file takes the name of the history folder, so the folder cannot be created and
    // archiving fails.
    QFile blocker(DataFolder::filePath(QStringLiteral("sessions")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    state.handleTermination();
    // The draft is normally deleted after archiving. When that fails it is the only copy on disk,
    // so it must be kept and brought up to date.
    EXPECT_EQ(state.session()->notice(), QStringLiteral("历史会话保存失败，原内容仍保留在界面上。"));
    // No wait here: the handler itself has let the last write land.
    const auto draft = draftOnDisk();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(texts(*draft), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
}

TEST(Termination, ReviewingAHistorySessionArchivesNothing) {
    AppHarness harness;
    AppState& state = harness.make();
    // Dated a day back and saved beforehand, so that the history already holds one session.
    const SavedSession reviewed = makeSession({QStringLiteral("old")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(reviewed));
    state.openHistorySession(reviewed);
    state.handleTermination();
    // The one session is the reviewed one itself; a second would mean that merely looking at it
    // had archived it again.
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

TEST(Termination, AFailedPhaseIsNotStoppedButStillArchived) {
    AppHarness harness;
    AppState& state = harness.make();
    // A failed session has already ended, so there is nothing to stop, but its lines are still
    // worth keeping.
    state.session()->assignPhase(Phase::Failed, QStringLiteral("音频捕获中断"), AppStateTestAccess::key());
    appendLines(state, {QStringLiteral("kept")});
    state.handleTermination();
    // The phase stays Failed instead of turning Idle as a running one does, so the failure is not
    // overwritten.
    EXPECT_EQ(state.session()->phase(), Phase::Failed);
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

} // namespace
