// A term list run over the lines on screen: on the term worker, over a
// snapshot, put in place in one step that leaves alone every line changed
// meanwhile; and a long list compiled there too, the list before serving
// until it is ready.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/LiveIntake.h"

#include "app/CompiledUserTerms.h"
#include "app/TermRewriter.h"
#include "data/UserTerms.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// A mapping line: text that reads 酷伯 becomes Kubernetes. The seeded lines hold only the misheard
// form, so the bare term would give a pass nothing to replace.
const QString kubernetes = QStringLiteral("Kubernetes <= 酷伯");

class TermReapplyTest : public IntakeFixture {
protected:
    void TearDown() override {
        // An ASSERT that fails between holdWorker() and gate.open() leaves the test with the
        // worker still blocked. Opening here releases that job, which uses this object's gate,
        // before the fixture is taken down.
        gate.open();
        IntakeFixture::TearDown();
    }

    // Occupies the term worker until the gate opens: what is queued behind
    // this waits.
    void holdWorker() {
        gate.close();
        held = QtConcurrent::run(&TermRewriter::worker(), [this] { gate.pass(); });
        // One waiter at the gate proves the job is running and occupies the worker, not merely
        // queued.
        ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
    }

    void replaceText(const QUuid& id, const QString& text,
                     const std::optional<QString>& original = std::nullopt) {
        // Edits a copy and puts it back at the index of the same id, which must still be in the
        // transcript. originalText is overwritten too: the default argument clears it.
        TranscriptLine l = line(id);
        l.text = text;
        l.originalText = original;
        state.session()->transcript().replace(*state.session()->transcript().indexOf(id), l);
    }

    TestGate gate;
    QFuture<void> held;
};

TEST_F(TermReapplyTest, LinesThatChangeWhileTheWorkerRunsKeepWhatTheyHaveNow) {
    const TranscriptLine plain = seed(QStringLiteral("部署到酷伯集群"));
    const TranscriptLine edited = seed(QStringLiteral("酷伯会被用户改掉"));
    const TranscriptLine underEdit = seed(QStringLiteral("酷伯正在编辑中"));
    const TranscriptLine deleted = seed(QStringLiteral("酷伯将被删除"));
    const TranscriptLine corrected = seed(QStringLiteral("酷伯会被模型改写"));
    const TranscriptLine restored = seed(QStringLiteral("酷伯删掉又撤销"));
    // Adopting is a separate step from reapplying: it gives the intake its list, which the line
    // arriving further down relies on.
    state.domain()->adoptUserTerms({kubernetes});
    holdWorker();

    // The snapshot is taken now; the worker is busy, and the main thread
    // goes on.
    const QFuture<void> done = state.reapplyUserTerms({kubernetes});
    EXPECT_FALSE(done.isFinished());
    replaceText(edited.id, QStringLiteral("用户的版本"), edited.text);
    // The text of this line stays as the snapshot has it, so comparing texts would not spare it;
    // the open edit has to.
    ASSERT_TRUE(state.editing()->begin(underEdit.id));
    state.editing()->deleteLine(deleted.id);
    // The new text still contains 酷伯, so a pass that rewrote whatever the line holds now would
    // show up as Kubernetes.
    replaceText(corrected.id, QStringLiteral("模型改写后的酷伯"));
    // Undo brings back this later deletion and leaves the earlier one in force. The line returns
    // with its id and the text of the snapshot, so it counts as unchanged and is rewritten.
    state.editing()->deleteLine(restored.id);
    state.editing()->undoDelete();
    // A line that arrives meanwhile meets the new list at the intake.
    state.live()->handleFinalText(QStringLiteral("新来的酷伯"), {}, Speaker::Kind::None);
    EXPECT_EQ(state.session()->transcript().lines().back().text, QStringLiteral("新来的Kubernetes"));
    // Cleared so that the flag expected at the end can only come from putting the rewritten lines
    // in place.
    state.session()->assignDraftDirty(false, AppStateTestAccess::key());

    gate.open();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(line(plain.id).text, QStringLiteral("部署到Kubernetes集群"));
    EXPECT_EQ(line(edited.id).text, QStringLiteral("用户的版本"));
    EXPECT_EQ(line(underEdit.id).text, underEdit.text);
    EXPECT_FALSE(state.session()->transcript().indexOf(deleted.id).has_value());
    EXPECT_EQ(line(corrected.id).text, QStringLiteral("模型改写后的酷伯"));
    EXPECT_EQ(line(restored.id).text, QStringLiteral("Kubernetes删掉又撤销"))
        << "back as it was read";
    EXPECT_TRUE(state.session()->draftDirty());
}

TEST_F(TermReapplyTest, ASavedSessionShownMeanwhileIsNotRewritten) {
    seed(QStringLiteral("部署到酷伯集群"));
    state.domain()->adoptUserTerms({kubernetes});
    holdWorker();
    const QFuture<void> done = state.reapplyUserTerms({kubernetes});
    SavedSession saved;
    // This line names 酷伯 as well, so a result applied to the wrong session, or a pass over the
    // lines now shown, would change it.
    saved.lines.append({.text = QStringLiteral("回看中的酷伯"), .date = harness.now});
    state.openHistorySession(saved);
    gate.open();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("回看中的酷伯")});
}

// The second list has no entry for 库柏, so it can only work on the first one's result: 库柏 becomes
// 酷伯, then Kubernetes. Waiting for the second future is enough, since the first list has been
// applied by then.
TEST_F(TermReapplyTest, ListsApplyInTheOrderGivenEachToWhatTheOneBeforeLeft) {
    const TranscriptLine heard = seed(QStringLiteral("部署到库柏集群"));
    holdWorker();
    (void)state.reapplyUserTerms({QStringLiteral("酷伯 <= 库柏")});
    const QFuture<void> second = state.reapplyUserTerms({kubernetes});
    gate.open();
    ASSERT_TRUE(waitFor(second));
    EXPECT_EQ(line(heard.id).text, QStringLiteral("部署到Kubernetes集群"));
}

// The pass that follows a remembered correction reads the lines as the list
// left them: a line it rewrote no longer names the misheard form.
TEST_F(TermReapplyTest, TheRetroPassAfterASuggestionSeesTheRewrittenLines) {
    const TranscriptLine heard = seed(QStringLiteral("部署到酷伯内蒂斯集群"));
    holdWorker();
    AppStateTestAccess::setPendingTermSuggestion(
        state, TermCorrectionSuggestion{.wrongTerm = QStringLiteral("酷伯内蒂斯"),
                                        .correctedTerm = QStringLiteral("Kubernetes")});
    state.editing()->acceptTermSuggestion();
    // The condition never holds: this gives a pass that started too early 50 ms to ask its
    // question.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(correctionsAsked().isEmpty()) << "the pass waits for the list";
    gate.open();
    ASSERT_TRUE(
        waitUntil([&] { return state.retro()->task() && state.retro()->task()->isFinished(); }));
    EXPECT_EQ(line(heard.id).text, QStringLiteral("部署到Kubernetes集群"));
    // The pass has finished without a request, because 酷伯内蒂斯 was already gone from the line when
    // it looked.
    EXPECT_TRUE(correctionsAsked().isEmpty());
}

TEST_F(TermReapplyTest, ALongListCompilesOnTheWorkerWhileTheListBeforeServes) {
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    state.domain()->adoptUserTerms({QStringLiteral("Kafka <= 卡夫卡")});
    QStringList longList{kubernetes};
    // Lines are added while the joined length is at or below the limit, so the list ends just past
    // it and goes to the worker. The end of the test needs Term7 to be among them.
    for (int i = 0; longList.join(QString()).size() <= TermRewriter::inlineCompileLimit; ++i) {
        longList.append(QStringLiteral("Term%1 <= 别名%1甲, 别名%1乙").arg(i));
    }
    seed(QStringLiteral("酷伯和卡夫卡"));
    holdWorker();

    // The two views part here: userTerms() has the new list at once, while compiledUserTerms()
    // keeps the Kafka list until the worker has compiled the new one.
    state.domain()->adoptUserTerms(longList);
    EXPECT_EQ(state.domain()->userTerms(), longList);
    EXPECT_EQ(state.compiledUserTerms()->lines(), QStringList{QStringLiteral("Kafka <= 卡夫卡")});
    // Queued behind the compilation, so once this future is done the new list is in service as
    // well as applied to the lines.
    const QFuture<void> done = state.reapplyUserTerms(longList);
    state.live()->handleFinalText(QStringLiteral("卡夫卡"), {}, Speaker::Kind::None);
    EXPECT_EQ(texts().back(), QStringLiteral("Kafka")) << "the list before serves meanwhile";

    gate.open();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(state.compiledUserTerms()->lines(), longList);
    // The hotwords are the terms in list order without their aliases: 别名0甲 does not come between
    // or after these two.
    EXPECT_EQ(engine->hotwords().mid(0, 2),
              (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Term0")}));
    // 卡夫卡 stays because the new list replaces the old one instead of adding to it, and has no
    // Kafka line.
    EXPECT_EQ(texts().front(), QStringLiteral("Kubernetes和卡夫卡"));
    // 乙 marks the second alias of its line, so this also checks that aliases after the comma are
    // compiled.
    state.live()->handleFinalText(QStringLiteral("别名7乙上线"), {}, Speaker::Kind::None);
    EXPECT_EQ(texts().back(), QStringLiteral("Term7上线"));
}

} // namespace
