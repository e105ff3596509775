/*
 * Edits transcript lines by hand through a complete AppState and checks what reaches the screen,
 * the autosaved draft, the history file and the user's term list. An edit runs in three steps:
 * begin opens a line by its id, the draft text is set through the test access, and commit cleans
 * that text and writes it to the transcript. Around this sit state that outlives one edit: the
 * undo of the last change or deletion, and the offer to remember a corrected term. A new deletion
 * drops a waiting offer, and a new offer drops the undo of a deletion. Where the result lands
 * depends on the session in view, since a live one goes to the draft and a reviewed one to its own
 * file.
 */
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"
#include "app/LiveIntake.h"

#include "app/HistoryController.h"
#include "data/UserTerms.h"

#include <gtest/gtest.h>

namespace {

// Looked up anew at each use, because a deletion or an undo shifts the indexes while the ids stay
// with their lines.
QUuid idAt(const AppState& state, int index) {
    return state.session()->transcript().at(index).id;
}

// Runs one whole edit. The ASSERT inside returns from this helper alone, so after a refused begin
// the calling test goes on and its own expectations must notice the untouched line. `notify`
// decides whether a commit refused for an empty draft says so in a notice.
void edit(AppState& state, int index, const QString& draft, bool notify = true) {
    ASSERT_TRUE(state.editing()->begin(idAt(state, index)));
    AppStateTestAccess::setEditingDraft(state, draft);
    state.editing()->commit(notify);
}

// Changes a copy and puts it back with replace. The flag is set straight on the model, so no
// correction is really under way and the line stays pending for the rest of the test.
void markPending(AppState& state, int index) {
    TranscriptLine line = state.session()->transcript().at(index);
    line.pendingCorrection = true;
    state.session()->transcript().replace(index, line);
}

TEST(Editing, TheDraftBecomesOneTrimmedLine) {
    // Each line break ends a piece; pieces are trimmed, empty ones dropped, and the rest joined by
    // one space. In the first case the blank line between the two paragraphs leaves a single
    // space. The second shows \r\n and a lone \r as one break each, the third the Unicode
    // separators, vertical tab and form feed. The last trims full-width spaces at the ends but
    // keeps the double space inside "inner  space".
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("  第一段  \n\n\t第二段\t\n  "), QStringLiteral("第一段 第二段")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a b c")},
        {QString::fromUtf16(u"a\u2028b\u0085c\u000Bd\u000Ce\u2029f"), QStringLiteral("a b c d e f")},
        {QString::fromUtf16(u"\u3000全角空格\u3000\n  inner  space  "), QString::fromUtf16(u"全角空格 inner  space")},
    };
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("原句")});
    // The cases share one line, so each edit starts from the text the case before it left.
    // Neighbouring expected texts must differ, or a commit that wrote nothing would pass unseen.
    for (const auto& [draft, expected] : cases) {
        edit(state, 0, draft);
        EXPECT_EQ(state.session()->transcript().at(0).text, expected) << draft.toStdString();
        // A commit that went through leaves no line open.
        EXPECT_FALSE(state.editing()->lineID().has_value());
    }
}

TEST(Editing, TheFirstRecognisedTextIsKeptOverLaterEdits) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("识别的句子")});
    TranscriptLine line = state.session()->transcript().at(0);
    // Planted here so that the edit has marks to clear: they point at words of the recognised
    // text, which the new text need not contain.
    line.uncertainWords = {QStringLiteral("句子")};
    state.session()->transcript().replace(0, line);

    edit(state, 0, QStringLiteral("第一次修改"));
    EXPECT_EQ(state.session()->transcript().at(0).originalText, QStringLiteral("识别的句子"));
    EXPECT_TRUE(state.session()->transcript().at(0).uncertainWords.isEmpty());
    EXPECT_TRUE(readDraft().has_value()) << "an edit of the live session is autosaved at once";

    // The text before this edit is 第一次修改, yet originalText must still hold 识别的句子. Taking the
    // previous text at every commit would lose what was recognised.
    edit(state, 0, QStringLiteral("第二次修改"));
    EXPECT_EQ(state.session()->transcript().at(0).originalText, QStringLiteral("识别的句子"));

    // Typing the recognised text back in makes the line count as unedited again: originalText is
    // emptied, not set equal to the text.
    edit(state, 0, QStringLiteral("识别的句子"));
    EXPECT_FALSE(state.session()->transcript().at(0).originalText.has_value());
    EXPECT_FALSE(state.session()->transcript().at(0).isUserEdited());
}

TEST(Editing, AnUnchangedOrEmptyDraftWritesNothing) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("保持 react")});

    // Compared after trimming, so the added spaces and newline are no change: the draft is not
    // marked dirty, no file appears and no term is suggested.
    edit(state, 0, QStringLiteral("  保持 react \n"));
    EXPECT_FALSE(state.session()->draftDirty());
    EXPECT_FALSE(QFile::exists(draftPath()));
    EXPECT_FALSE(state.editing()->pendingTermSuggestion().has_value());

    // The silent commit comes first on purpose. After the one with a notice, the notice would
    // still be there and the check for none would fail.
    edit(state, 0, QStringLiteral(" \n\t "), false);
    EXPECT_FALSE(state.session()->notice().has_value());
    edit(state, 0, QStringLiteral(" \n\t "), true);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("修改内容不能为空，已保留原句（如需移除整句请右键选择「删除此句」）。"));
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("保持 react"));
}

TEST(Editing, PendingLinesRefuseEditingAndDeletion) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("等待修正"), QStringLiteral("另一句")});
    markPending(state, 0);

    EXPECT_FALSE(state.editing()->begin(idAt(state, 0)));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("该句正在等待 AI 修正确认，定稿后即可手动修改。"));
    // Deleting is refused with a notice of its own, so this check cannot pass on the notice that
    // begin left behind.
    state.editing()->deleteLine(idAt(state, 0));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("该句正在等待 AI 修正确认，暂不可删除。"));
    EXPECT_EQ(state.session()->transcript().count(), 2);

    // A line that becomes pending while its editor is open keeps its text.
    ASSERT_TRUE(state.editing()->begin(idAt(state, 1)));
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("被丢弃"));
    markPending(state, 1);
    // The pending flag must be looked at again here, since begin saw the line before it was
    // marked. Without that check the draft would overwrite a line still waiting for its
    // correction.
    state.editing()->commit(true);
    EXPECT_EQ(state.session()->transcript().at(1).text, QStringLiteral("另一句"));
    // An id that belongs to no line is refused too.
    EXPECT_FALSE(state.editing()->begin(QUuid::createUuid()));
}

TEST(Editing, OpeningAnotherLineCommitsTheFirst) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("甲"), QStringLiteral("乙")});
    ASSERT_TRUE(state.editing()->begin(idAt(state, 0)));
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("甲改"));
    // One line can be open at a time. Opening the second commits the first as if the user had
    // finished it, then loads the draft with the second line's own text, so 甲改 does not leak into
    // 乙.
    ASSERT_TRUE(state.editing()->begin(idAt(state, 1)));
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("甲改"));
    EXPECT_EQ(state.editing()->lineID(), idAt(state, 1));
    EXPECT_EQ(state.editing()->draft(), QStringLiteral("乙"));
}

TEST(Editing, RestorePutsBackTheRecognisedText) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("识别")});
    edit(state, 0, QStringLiteral("修改"));
    ASSERT_TRUE(state.editing()->begin(idAt(state, 0)));
    // Left uncommitted, so that the restore meets an open editor on the same line.
    AppStateTestAccess::setEditingDraft(state, QStringLiteral("未提交的草稿"));

    // The restore closes the editor and throws its draft away. Were the draft committed
    // afterwards, the line would end as 未提交的草稿 instead of 识别.
    state.editing()->restoreOriginalText(idAt(state, 0));
    EXPECT_FALSE(state.editing()->lineID().has_value());
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("识别"));
    EXPECT_FALSE(state.session()->transcript().at(0).originalText.has_value());
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已恢复该句的原始转写内容。"));

    // Cleared first, because the notice of the successful restore would otherwise hide whether the
    // second call says anything.
    state.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
    state.editing()->restoreOriginalText(idAt(state, 0));
    EXPECT_FALSE(state.session()->notice().has_value()) << "nothing to restore";
}

TEST(Editing, DeleteAndUndo) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    // A full copy, so that the undo can be compared with every field the line's equality covers
    // and not just its text.
    const TranscriptLine first = state.session()->transcript().at(0);
    // An unrelated suggestion, there to show that a deletion withdraws the offer.
    AppStateTestAccess::setPendingTermSuggestion(
        state, TermCorrectionSuggestion{QStringLiteral("a"), QStringLiteral("b")});

    state.editing()->deleteLine(first.id);
    EXPECT_EQ(texts(state), (QStringList{QStringLiteral("二"), QStringLiteral("三")}));
    ASSERT_TRUE(state.editing()->lastDeletedLine().has_value());
    // The snapshot keeps the place and the session along with the line. The undo needs the first
    // to put the line back where it was and the second to refuse another session.
    EXPECT_EQ(state.editing()->lastDeletedLine()->index, 0);
    EXPECT_EQ(state.editing()->lastDeletedLine()->sessionID, state.session()->currentSessionID());
    EXPECT_FALSE(state.editing()->pendingTermSuggestion().has_value());
    // The deletion is on disk at once, and so is its undo below, which brings the draft back to
    // three lines.
    EXPECT_EQ(texts(*readDraft()), (QStringList{QStringLiteral("二"), QStringLiteral("三")}));

    state.editing()->undoDelete();
    EXPECT_EQ(state.session()->transcript().at(0), first);
    EXPECT_FALSE(state.editing()->lastDeletedLine().has_value());
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已撤销删除，原句已恢复。"));
    EXPECT_EQ(readDraft()->lines.size(), 3);

    // The transcript shrank below the saved index: the line goes last.
    const TranscriptLine third = state.session()->transcript().at(2);
    state.editing()->deleteLine(third.id);
    // Removed on the model itself and not through the editing code, so the snapshot of the third
    // line survives. Its saved index is 2 while the transcript is now empty; the undo must limit
    // the index to the count, here 0, before it inserts.
    state.session()->transcript().removeAt(0);
    state.session()->transcript().removeAt(0);
    state.editing()->undoDelete();
    ASSERT_EQ(state.session()->transcript().count(), 1);
    EXPECT_EQ(state.session()->transcript().at(0).id, third.id);
}

// The edit menu's undo outside a text field: the newest hand change goes
// back, an edit (as it was before, its recognised text too) or else a
// deletion; a line changed since its edit is left alone.
TEST(Editing, UndoTakesBackTheNewestHandChange) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    // With no hand change made yet there is nothing to take back, and the return value says so.
    EXPECT_FALSE(state.editing()->undoLastChange());

    edit(state, 0, QStringLiteral("第一"));
    edit(state, 0, QStringLiteral("第一句"));
    // The line went 一, 第一, 第一句. Undoing the last step gives 第一, and originalText is 一 again as it
    // was after the first edit, so the line still counts as edited by hand.
    EXPECT_TRUE(state.editing()->undoLastChange());
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("第一"));
    EXPECT_EQ(state.session()->transcript().at(0).originalText, QStringLiteral("一"));
    EXPECT_EQ(texts(*readDraft()).first(), QStringLiteral("第一"));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已撤销对该句的修改。"));
    // One level: the edit before it stays.
    EXPECT_FALSE(state.editing()->undoLastChange());

    // A deletion after an edit is the newer change; then nothing is left.
    edit(state, 1, QStringLiteral("第二"));
    state.editing()->deleteLine(idAt(state, 2));
    EXPECT_TRUE(state.editing()->undoLastChange());
    EXPECT_EQ(texts(state),
              (QStringList{QStringLiteral("第一"), QStringLiteral("第二"), QStringLiteral("三")}));
    EXPECT_FALSE(state.editing()->undoLastChange());

    // An edit after a deletion goes first, then the deletion.
    state.editing()->deleteLine(idAt(state, 2));
    // The other order keeps both: this edit does not discard the deletion before it. The edit puts
    // back the recognised 一, and undoing it returns to 第一; the next undo restores the third line.
    edit(state, 0, QStringLiteral("一"));
    EXPECT_TRUE(state.editing()->undoLastChange());
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("第一"));
    EXPECT_TRUE(state.editing()->undoLastChange());
    EXPECT_EQ(state.session()->transcript().count(), 3);

    // Restored to its recognised text since: the undo leaves it.
    edit(state, 1, QStringLiteral("第二句"));
    state.editing()->restoreOriginalText(idAt(state, 1));
    // The line no longer holds the text the edit wrote, 第二句, so putting the earlier 第二 back would
    // overwrite a newer choice.
    EXPECT_FALSE(state.editing()->undoLastChange());
    EXPECT_EQ(state.session()->transcript().at(1).text, QStringLiteral("二"));
}

// Lines kept coming after the deletion and filled the transcript: the
// restored line comes back and the oldest others make room for it.
TEST(Editing, AnUndoKeepsTheLiveTranscriptWithinItsLimit) {
    struct Case {
        int deletedAt;
        int restoredAt;
        QStringList head; // the first two lines after the undo
    };
    // After the deletion and the new line the transcript is full again, so the undo has to drop
    // one. Deleted at 0: line "0" returns to the front and "1" goes, leaving "0", "2". Deleted at
    // 5: "5" goes back to index 5, then "0" is dropped from the front and it ends at 4, leaving
    // "1", "2".
    for (const Case& c : {Case{0, 0, {QStringLiteral("0"), QStringLiteral("2")}},
                          Case{5, 4, {QStringLiteral("1"), QStringLiteral("2")}}}) {
        SCOPED_TRACE(c.deletedAt);
        AppHarness harness;
        AppState& state = harness.make();
        QList<TranscriptLine> lines;
        for (int i = 0; i < TranscriptModel::lineLimit; ++i) {
            lines.append(makeLine(QString::number(i), harness.now));
        }
        state.session()->transcript().setLines(lines);
        const TranscriptLine deleted = state.session()->transcript().at(c.deletedAt);
        state.editing()->deleteLine(deleted.id);
        // Fills the place the deletion freed, which makes the undo go over the limit.
        state.live()->handleFinalText(QStringLiteral("新的一句"), {}, Speaker::Kind::None);
        ASSERT_EQ(state.session()->transcript().count(), TranscriptModel::lineLimit);

        state.editing()->undoDelete();
        ASSERT_EQ(state.session()->transcript().count(), TranscriptModel::lineLimit);
        // The restored line must not be the one dropped. In the first case it is also the oldest,
        // so plain trimming from the front would remove it again at once.
        EXPECT_EQ(state.session()->transcript().indexOf(deleted.id), c.restoredAt);
        EXPECT_EQ(texts(state).mid(0, 2), c.head);
        EXPECT_EQ(texts(state).last(), QStringLiteral("新的一句"));
        EXPECT_EQ(readDraft()->lines.size(), TranscriptModel::lineLimit);
    }
}

// Indexes mean nothing outside their own session: 甲一 was deleted at 0, and 0 is a valid place in
// the second session as well. The session id in the snapshot is what tells them apart.
TEST(Editing, AnUndoNeverCrossesSessions) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession first = makeSession({QStringLiteral("甲一"), QStringLiteral("甲二")}, harness.now.addDays(-2));
    const SavedSession second = makeSession({QStringLiteral("乙一")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(first));
    ASSERT_TRUE(SessionStore::save(second));

    appendLines(state, {QStringLiteral("实时")});
    state.editing()->deleteLine(idAt(state, 0));
    state.openHistorySession(first);
    EXPECT_FALSE(state.editing()->lastDeletedLine().has_value())
        << "opening a session drops the undo offer";

    state.editing()->deleteLine(idAt(state, 0));
    ASSERT_TRUE(state.editing()->lastDeletedLine().has_value());
    EXPECT_EQ(state.editing()->lastDeletedLine()->sessionID, first.id);
    // Copied before the switch, since opening the second session clears the offer.
    const DeletedTranscriptLineSnapshot kept = *state.editing()->lastDeletedLine();
    state.openHistorySession(second);
    AppStateTestAccess::setLastDeletedLine(state, kept); // as if it had survived the switch
    // The undo compares the session ids, leaves 乙一 alone and drops the stale snapshot, so that it
    // is not offered again.
    state.editing()->undoDelete();
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("乙一")});
    EXPECT_FALSE(state.editing()->lastDeletedLine().has_value());
}

TEST(Editing, EditsDuringReviewRewriteThatSessionsFile) {
    AppHarness harness;
    SavedSession saved = makeSession({QStringLiteral("旧句")}, harness.now.addDays(-1));
    // A title set by hand, to show that the rewrite after an edit keeps the rest of the session
    // and replaces just its lines.
    saved.title = QStringLiteral("周会");
    ASSERT_TRUE(SessionStore::save(saved));
    AppState& state = harness.make();
    ASSERT_TRUE(waitForHistory(state));
    state.openHistorySession(saved);

    edit(state, 0, QStringLiteral("新句"));
    const auto stored = SessionStore::loadAll();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(texts(stored.front()), QStringList{QStringLiteral("新句")});
    EXPECT_EQ(stored.front().lines.front().originalText, QStringLiteral("旧句"));
    EXPECT_EQ(stored.front().title, QStringLiteral("周会"));
    // The copy held for viewing follows the file, and no live draft is made, because the edit
    // belongs to the stored session.
    EXPECT_EQ(texts(*state.session()->viewingHistory()), QStringList{QStringLiteral("新句")});
    EXPECT_FALSE(QFile::exists(draftPath()));
    // The list follows the rewritten file: opening its row shows the edit.
    ASSERT_TRUE(waitFor(state.history()->reload()));
    ASSERT_EQ(state.history()->sessions().size(), 1);
    // Closed first, so that the text checked next comes from opening the row and not from the
    // transcript that was already showing.
    state.closeHistory();
    ASSERT_TRUE(waitFor(state.history()->open(state.history()->sessions().front())));
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("新句")});

    // The file cannot be rewritten: the edit stays on screen only.
    blockWritesTo(*SessionStore::fileURL(saved.id));
    edit(state, 0, QStringLiteral("再改"));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("保存历史会话修改失败，请检查磁盘空间或权限。"));
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("再改"));
    // The viewing copy still holds 新句, the last text that was stored, while the transcript shows
    // 再改. The two differ until a save succeeds.
    EXPECT_EQ(texts(*state.session()->viewingHistory()), QStringList{QStringLiteral("新句")});

    // Term lists are not re-applied to a reviewed session.
    ASSERT_TRUE(waitFor(state.reapplyUserTerms({QStringLiteral("改正 <= 再改")})));
    // The term given would turn 再改 into 改正, so an unchanged line means the session was skipped and
    // not that nothing matched.
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("再改"));
}

TEST(Editing, AcceptingASuggestionRemembersAndAppliesIt) {
    AppHarness harness;
    // Saved before the app is made, so the term is already known when the suggestion comes. It
    // differs from the suggested Kubernetes in its first letter's case.
    ASSERT_TRUE(UserTerms::save({QStringLiteral("kubernetes <= K8S集群")}));
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    // One line for each role: 0 is edited to raise the offer, 1 should be corrected by it, 2 is
    // pending, 3 counts as edited by hand, and 4 is deleted to leave an undo waiting.
    appendLines(state, {QStringLiteral("今天讲一下酷伯内蒂斯的部署"), QStringLiteral("酷伯内蒂斯很好用"),
                        QStringLiteral("酷伯内蒂斯在等待"), QStringLiteral("酷伯内蒂斯 手改过"),
                        QStringLiteral("删掉的一句")});
    markPending(state, 2);
    TranscriptLine edited = state.session()->transcript().at(3);
    // An originalText that differs from the text is what marks the line as edited, which must keep
    // the new term away from it.
    edited.originalText = QStringLiteral("原来的");
    state.session()->transcript().replace(3, edited);
    state.editing()->deleteLine(idAt(state, 4));
    ASSERT_TRUE(state.editing()->lastDeletedLine().has_value());

    // The offer takes the place of the undo.
    edit(state, 0, QStringLiteral("今天讲一下Kubernetes的部署"));
    EXPECT_FALSE(state.editing()->lastDeletedLine().has_value());
    ASSERT_TRUE(state.editing()->pendingTermSuggestion().has_value());
    // The suggestion is the part that differs: 今天讲一下 in front and 的部署 behind are common to both
    // texts and fall away.
    EXPECT_EQ(state.editing()->pendingTermSuggestion()->wrongTerm, QStringLiteral("酷伯内蒂斯"));
    EXPECT_EQ(state.editing()->pendingTermSuggestion()->correctedTerm,
              QStringLiteral("Kubernetes"));

    state.editing()->acceptTermSuggestion();
    EXPECT_FALSE(state.editing()->pendingTermSuggestion().has_value());
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已记住「酷伯内蒂斯 → Kubernetes」，后续同类误识将自动纠正。"));
    // The new misheard form joins the existing entry, matched without regard to case, and the
    // spelling already stored stays. A second entry for the same word would be the alternative.
    const QStringList expected{QStringLiteral("kubernetes <= K8S集群, 酷伯内蒂斯")};
    EXPECT_EQ(state.domain()->userTerms(), expected);
    EXPECT_EQ(UserTerms::load(), expected);
    // The engine gets the correct term by itself, without the misheard forms.
    EXPECT_EQ(engine->hotwords(), QStringList{QStringLiteral("kubernetes")});
    ASSERT_TRUE(waitUntil(
        [&] { return state.session()->transcript().at(1).text != QStringLiteral("酷伯内蒂斯很好用"); }));
    EXPECT_EQ(texts(state), (QStringList{QStringLiteral("今天讲一下Kubernetes的部署"), QStringLiteral("Kubernetes很好用"),
                                         QStringLiteral("酷伯内蒂斯在等待"), QStringLiteral("酷伯内蒂斯 手改过")}));
}

TEST(Editing, ASuggestionThatCannotBeWrittenIsNotReportedAsRemembered) {
    AppHarness harness;
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    appendLines(state, {QStringLiteral("酷伯内蒂斯很好用")});
    const TermCorrectionSuggestion offer{QStringLiteral("酷伯内蒂斯"), QStringLiteral("Kubernetes")};
    AppStateTestAccess::setPendingTermSuggestion(state, offer);
    // Makes the write of the term list fail, while the offer and the line it would correct are in
    // place.
    blockWritesTo(UserTerms::filePath());

    state.editing()->acceptTermSuggestion();
    EXPECT_EQ(state.session()->notice(), QStringLiteral("未能记住「酷伯内蒂斯 → Kubernetes」：terms.txt "
                                             "不是普通文件（可能是文件夹、设备、管道或指向它们的链"
                                             "接），为免覆盖原有内容未写入该文件。"));
    // A failed write must leave no half result: the terms in memory, the engine's hotwords, the
    // transcript and the draft all stay as they were. Otherwise the correction would work until
    // the next launch and then be gone.
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    EXPECT_EQ(state.editing()->pendingTermSuggestion(), offer) << "still offered, to try again";
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("酷伯内蒂斯很好用")});
    EXPECT_TRUE(engine->hotwords().isEmpty());
    EXPECT_FALSE(state.session()->draftDirty());
}

} // namespace
