// The two retrospective passes: the one new terms start, and the idle one.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/LiveCorrection.h"

namespace {

// The new term as the passes receive it. The test lines hold it as "Kubernetis", so a line must be
// found by likeness to the term and not by the term itself.
const QStringList kubernetes{QStringLiteral("Kubernetes")};

class RetroPassTest : public IntakeFixture {
protected:
    // A line that mentions the term in a misheard spelling.
    TranscriptLine mention(int n) {
        // The number makes each line's text different, so the list of corrections asked shows
        // which lines were sent and in what order.
        return seed(QStringLiteral("第%1次部署到Kubernetis集群").arg(n));
    }

    static QString fixed(const QString& text) {
        // replace() changes the string it is called on, so it works on a copy and the caller's
        // text stays usable for comparison.
        return QString(text).replace(QStringLiteral("Kubernetis"), QStringLiteral("Kubernetes"));
    }

    // Answers every correction with the misheard term spelled right.
    void answerWithTheTermFixed() {
        harness.llm->onCorrect = [](const ScriptedLLMClient::Call& call) {
            return ScriptedLLMClient::Reply(fixed(call.text));
        };
    }

    // The task is null until a pass has started, hence the check before asking whether it is
    // finished. Gives false if the wait runs out.
    bool passDone() {
        return waitUntil(
            [&] { return state.retro()->task() && state.retro()->task()->isFinished(); });
    }
};

TEST_F(RetroPassTest, NewTermsSendTheFiveOldestMentionsAmongTheLast35Lines) {
    answerWithTheTermFixed();
    // With 37 lines in the end, the last 35 begin at index 2. This line has index 0 and mentions
    // the term, so only the window can keep it out.
    const TranscriptLine outside = mention(0);
    for (int i = 0; i < 20; ++i) {
        seed(QStringLiteral("无关的一句"));
    }
    QList<TranscriptLine> mentions;
    // Eight mentions inside the window, at indices 21, 23 and so on to 35: more than the five a
    // pass may send, so the limit shows.
    for (int i = 1; i <= 8; ++i) {
        mentions.append(mention(i));
        seed(QStringLiteral("无关的一句"));
    }
    ASSERT_EQ(state.session()->transcript().count(), 37);
    state.retro()->restart(kubernetes);
    ASSERT_TRUE(passDone());

    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        expected.append(mentions[i].text);
    }
    EXPECT_EQ(correctionsAsked(), expected);
    EXPECT_EQ(line(outside.id).text, outside.text);
    for (int i = 0; i < 8; ++i) {
        // The first five are corrected and the later three keep the misspelling, though all eight
        // would have been fixed had they been sent.
        EXPECT_EQ(line(mentions[i].id).text, i < 5 ? fixed(mentions[i].text) : mentions[i].text);
    }
    const QStringList logged = logMessagesStartingWith(QStringLiteral("retro: "));
    ASSERT_EQ(logged.size(), 5);
    EXPECT_EQ(logged.first(), QStringLiteral("retro: ") + fixed(mentions[0].text));
    EXPECT_TRUE(state.session()->draftDirty());
    const ScriptedLLMClient::Call first = harness.llm->calls().front();
    // This pass sends a line without the one before it; the idle pass further down does send that
    // line as context.
    EXPECT_FALSE(first.context.has_value());
}

TEST_F(RetroPassTest, LinesThatWaitAreEditedOrOpenAreSkippedAndTheirMarksLeftAlone) {
    answerWithTheTermFixed();
    TranscriptLine edited = mention(1);
    edited.originalText = edited.text;
    // The user's text still holds the misspelling, so it is the mark of an edit, originalText,
    // that must keep the line from being sent.
    edited.text = QStringLiteral("用户改成 Kubernetis 了");
    state.session()->transcript().replace(0, edited);
    const TranscriptLine open = mention(2);
    AppStateTestAccess::setEditingLineID(state, open.id);
    const TranscriptLine plain = mention(3);
    state.retro()->restart(kubernetes);
    ASSERT_TRUE(passDone());
    EXPECT_EQ(correctionsAsked(), QStringList{plain.text});
    EXPECT_EQ(line(plain.id).text, fixed(plain.text));
    // A line rewritten by the pass must not look like one the user edited: originalText stays
    // unset, and a later pass isn't shut out by it.
    EXPECT_FALSE(line(plain.id).originalText.has_value());
    EXPECT_FALSE(line(plain.id).pendingCorrection);
    // Only the idle pass enters lines in processed(); a line handled here remains open to it.
    EXPECT_TRUE(state.retro()->processed().isEmpty());
}

TEST_F(RetroPassTest, ThePassWaitsForTheLiveCorrectionsQueuedBeforeIt) {
    harness.llm->holdReplies();
    const TranscriptLine earlier = mention(1);
    const TranscriptLine waiting = seedPending(QStringLiteral("这一句正在等待实时校准呢"));
    state.correction()->schedule(waiting.id, waiting.text);
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    state.retro()->restart(kubernetes);
    // The condition is never true, so this just lets 50 ms go by in which a pass that didn't wait
    // would have sent its line.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(correctionsAsked(), QStringList{waiting.text});

    // Answering the live correction with its own text is enough: the pass waits for the correction
    // to end, not for a change.
    ASSERT_TRUE(harness.llm->release(waiting.text));
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    EXPECT_EQ(correctionsAsked(), (QStringList{waiting.text, earlier.text}));
    ASSERT_TRUE(harness.llm->release(fixed(earlier.text)));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(line(earlier.id).text, fixed(earlier.text));
}

TEST_F(RetroPassTest, ASecondReportCancelsTheFirstPassAndDropsItsReply) {
    harness.llm->holdReplies();
    const TranscriptLine first = mention(1);
    // Holds a misspelling of the second term only, so the request that follows shows which pass
    // sent it.
    const TranscriptLine vllm = seed(QStringLiteral("换成 vLMM 推理"));
    state.retro()->restart(kubernetes);
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    // Kept before the restart, because task() gives the new pass afterwards and the cancelled one
    // could no longer be watched.
    const TaskRef firstPass = state.retro()->task();

    state.retro()->restart({QStringLiteral("vLLM")});
    EXPECT_TRUE(firstPass->isCancelled());
    // The first request ends with the pass; nothing it could bring is written.
    ASSERT_TRUE(waitUntil([&] { return firstPass->isFinished(); }));
    // Two requests in all: one from each pass. The first pass ended without its reply ever being
    // released.
    ASSERT_TRUE(waitUntil([&] { return correctionsAsked().size() == 2; }));
    EXPECT_EQ(correctionsAsked().back(), vllm.text);
    ASSERT_TRUE(harness.llm->release(QStringLiteral("换成 vLLM 推理")));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(line(first.id).text, first.text);
    EXPECT_EQ(line(vllm.id).text, QStringLiteral("换成 vLLM 推理"));
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("retro: ")),
              QStringList{QStringLiteral("retro: 换成 vLLM 推理")});
}

TEST_F(RetroPassTest, UnusableRepliesAndLinesChangedInFlightAreLeftAlone) {
    harness.llm->holdReplies();
    const TranscriptLine same = mention(1);
    const TranscriptLine tooLong = mention(2);
    const TranscriptLine editedInFlight = mention(3);
    const TranscriptLine failed = mention(4);
    state.retro()->restart(kubernetes);

    // Waits for exactly one open request before answering, which also shows that the pass sends
    // its lines one after another. A failed ASSERT leaves only this lambda; the test itself goes
    // on.
    const auto answer = [&](const ScriptedLLMClient::Reply& reply) {
        ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
        ASSERT_TRUE(harness.llm->release(reply));
    };
    answer(same.text);
    // Three times the length of the line, so the reply is refused for its length although the
    // wording is the line's own.
    answer(same.text.repeated(3));
    // The third request has to be out before the line is edited. Edited sooner, the line would be
    // skipped and never reach the check made when a reply arrives.
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    TranscriptLine edited = line(editedInFlight.id);
    edited.originalText = edited.text;
    edited.text = QStringLiteral("用户的版本");
    state.session()->transcript().replace(*state.session()->transcript().indexOf(edited.id), edited);
    // A reply that would be accepted for the original text, so only the edit made meanwhile can
    // keep it out.
    answer(fixed(editedInFlight.text));
    answer(ScriptedLLMClient::failure());
    ASSERT_TRUE(passDone());

    EXPECT_EQ(texts(),
              (QStringList{same.text, tooLong.text, QStringLiteral("用户的版本"), failed.text}));
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("retro: ")).isEmpty());
    EXPECT_FALSE(state.session()->draftDirty());
}

TEST_F(RetroPassTest, AnEmptyTermListStartsNothingAndLeavesARunningPassAlone) {
    harness.llm->holdReplies();
    const TranscriptLine first = mention(1);
    state.retro()->restart(kubernetes);
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    const TaskRef running = state.retro()->task();
    state.retro()->restart({});
    // The same task object, not just another one in a like state: an empty list must return before
    // it cancels or replaces anything.
    EXPECT_EQ(state.retro()->task(), running);
    EXPECT_FALSE(running->isCancelled());
    ASSERT_TRUE(harness.llm->release(fixed(first.text)));
    ASSERT_TRUE(passDone());
    EXPECT_EQ(line(first.id).text, fixed(first.text));
}

// While a saved session is reviewed its lines are the stored file's: no
// pass starts, and one that was running writes nothing more.
TEST_F(RetroPassTest, NoPassWritesIntoASessionUnderReview) {
    harness.llm->holdReplies();
    const TranscriptLine first = mention(1);
    const TranscriptLine second = mention(2);
    state.retro()->restart(kubernetes);
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    const TaskRef running = state.retro()->task();

    // An empty saved session is enough to put the state under review; the transcript's own lines
    // stay as they were, so they can be compared below.
    state.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
    state.retro()->restart({QStringLiteral("Kubernetes")});
    EXPECT_EQ(state.retro()->task(), running) << "no restart under review";

    // The reply is a good one, so it is the review alone that keeps it from being written. The
    // second mention is never sent.
    ASSERT_TRUE(harness.llm->release(fixed(first.text)));
    ASSERT_TRUE(waitUntil([&] { return running->isFinished(); }));
    EXPECT_EQ(correctionsAsked(), QStringList{first.text}) << "the pass ended";
    EXPECT_EQ(texts(), (QStringList{first.text, second.text}));
    EXPECT_FALSE(state.session()->draftDirty());
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("retro: ")).isEmpty());
}

class IdleRetroPassTest : public IntakeFixture {
protected:
    // The second argument is the line's list of uncertain words. The word given doesn't occur in
    // the texts, so what counts for the pass is that the list isn't empty.
    TranscriptLine uncertain(const QString& text) { return seed(text, {QStringLiteral("词")}); }
};

TEST_F(IdleRetroPassTest, AsksAboutThreeLinesWithUncertainWordsPerPassEachOnce) {
    harness.llm->onCorrect = [](const ScriptedLLMClient::Call& call) {
        return ScriptedLLMClient::Reply(call.text + QStringLiteral("。"));
    };
    const TranscriptLine before = seed(QStringLiteral("开场白"));
    QList<TranscriptLine> lines;
    for (int i = 1; i <= 5; ++i) {
        // An ordinary line follows each uncertain one. That gives the later ones a known
        // predecessor and shows that lines without uncertain words are not asked about.
        lines.append(uncertain(QStringLiteral("第%1句").arg(i)));
        seed(QStringLiteral("确定的一句"));
    }
    ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
    EXPECT_EQ(correctionsAsked(), (QStringList{lines[0].text, lines[1].text, lines[2].text}));
    // The context is the line directly before, whether or not it is uncertain itself: the opening
    // line for the first, an ordinary line for the second.
    EXPECT_EQ(harness.llm->calls().front().context, std::optional(before.text));
    EXPECT_EQ(harness.llm->calls()[1].context, std::optional(QStringLiteral("确定的一句")));
    EXPECT_FALSE(state.retro()->running());
    EXPECT_EQ(state.retro()->processed(), (QSet<QUuid>{lines[0].id, lines[1].id, lines[2].id}));

    ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
    // mid(3) leaves out what the first pass asked. Two lines remain, fewer than the three a pass
    // may take.
    EXPECT_EQ(correctionsAsked().mid(3), (QStringList{lines[3].text, lines[4].text}));
    ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
    EXPECT_EQ(correctionsAsked().size(), 5) << "nothing is asked twice";
    EXPECT_EQ(line(lines[0].id).text, lines[0].text + QStringLiteral("。"));
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("idle-retro: ")).size(), 5);
}

// Nothing of a stopped session goes to the model: the pass's request out
// is abandoned and its other lines are never sent.
TEST_F(IdleRetroPassTest, AStopEndsThePassAndSendsNoMoreOfItsLines) {
    harness.llm->holdReplies();
    const TranscriptLine first = uncertain(QStringLiteral("第一句不确定的话"));
    uncertain(QStringLiteral("第二句不确定的话"));
    uncertain(QStringLiteral("第三句不确定的话"));
    const QFuture<void> pass = state.retro()->runIdlePass();
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    state.stop();
    // The pass has to finish although no reply is ever released, so the stop itself must end the
    // wait for the model.
    ASSERT_TRUE(waitFor(pass));
    EXPECT_EQ(harness.llm->waitingCount(), 0) << "the request out was not abandoned";
    // Time for a further line to be sent by mistake; without it the check below could pass too
    // early.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(correctionsAsked(), QStringList{first.text});
    EXPECT_FALSE(state.retro()->running());
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("idle-retro: ")).isEmpty());
}

TEST_F(IdleRetroPassTest, LooksAtTheLast30LinesOnly) {
    const TranscriptLine old = uncertain(QStringLiteral("三十行之前的一句"));
    // Thirty lines after the uncertain one make it the 31st from the end, just outside the window.
    for (int i = 0; i < 30; ++i) {
        seed(QStringLiteral("确定的一句"));
    }
    ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
    EXPECT_TRUE(correctionsAsked().isEmpty());
    EXPECT_FALSE(state.retro()->running());
}

TEST_F(IdleRetroPassTest, StaysAwayWhileAnotherPassALiveCorrectionOrALocalExportRuns) {
    uncertain(QStringLiteral("可以重新校准的一句"));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool runs;
    };
    // In the first three cases nothing may be asked. An export holds the pass back only when it
    // uses the local model; the same export on the cloud service lets it run.
    const Case cases[] = {
        {"another pass", [&] { state.retro()->assignRunning(true, AppStateTestAccess::key()); },
         false},
        {"a line waits", [&] { seedPending(QStringLiteral("等待")); }, false},
        {"an export on the local model",
         [&] {
             state.backends()->assignBackend(AppState::LLMBackend::Local,
                                             AppStateTestAccess::key());
             AppStateTestAccess::setExportTask(state, TaskHandle::make());
         },
         false},
        {"an export on the cloud service",
         [&] {
             state.backends()->assignBackend(AppState::LLMBackend::DeepSeek,
                                             AppStateTestAccess::key());
             AppStateTestAccess::setExportTask(state, TaskHandle::make());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the case is arranged, so that putting it back also removes the waiting line
        // one of the cases adds.
        const QList<TranscriptLine> kept = state.session()->transcript().lines();
        c.arrange();
        ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
        // The count runs on through all cases, and a line is asked about only once. The case that
        // runs therefore has to stay the last.
        EXPECT_EQ(correctionsAsked().size(), c.runs ? 1 : 0);
        state.session()->transcript().setLines(kept);
        state.retro()->assignRunning(false, AppStateTestAccess::key());
        AppStateTestAccess::setExportTask(state, nullptr);
    }
}

TEST_F(IdleRetroPassTest, KeepsOnlyChangedRepliesOfHalfToTwiceTheLengthCloseToTheLine) {
    struct Case {
        const char* name;
        QString sent;
        QString reply;
        bool kept;
    };
    // Replies close to the line (a Latin word counts once, however long),
    // so that only their length decides.
    const Case cases[] = {
        {"twice as long", QString(5, QChar(u'错')),
         QString(5, QChar(u'错')) + QStringLiteral("xxxxx"), true},
        {"one unit more", QString(5, QChar(u'错')),
         QString(5, QChar(u'错')) + QStringLiteral("xxxxxx"), false},
        {"9 units to 4", QStringLiteral("abcdefgh错"), QStringLiteral("abcd"), true},
        {"9 units to 3", QStringLiteral("abcdefgh错"), QStringLiteral("abc"), false},
        {"unchanged", QString(9, QChar(u'错')), QString(9, QChar(u'错')), false},
        {"another sentence", QString(9, QChar(u'错')), QString(9, QChar(u'对')), false},
        {"failed", QString(9, QChar(u'错')), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the line added next is the only one the pass can choose.
        state.session()->transcript().setLines({});
        const TranscriptLine added = uncertain(c.sent);
        // The reply is copied into the callback, which stays set on the client after this round of
        // the loop. An empty reply stands for a failed request.
        harness.llm->onCorrect = [reply = c.reply](const ScriptedLLMClient::Call&) {
            return reply.isEmpty() ? ScriptedLLMClient::failure() : ScriptedLLMClient::Reply(reply);
        };
        const int logged = int(logMessagesStartingWith(QStringLiteral("idle-retro: ")).size());
        ASSERT_TRUE(waitFor(state.retro()->runIdlePass()));
        EXPECT_EQ(line(added.id).text, c.kept ? c.reply : c.sent);
        EXPECT_EQ(logMessagesStartingWith(QStringLiteral("idle-retro: ")).size(),
                  logged + (c.kept ? 1 : 0));
        // Holds for refused and failed replies too, so a line the model can't help with isn't sent
        // again on each idle pass.
        EXPECT_TRUE(state.retro()->processed().contains(added.id))
            << "asked once, whatever the answer";
    }
}

TEST_F(IdleRetroPassTest, ALineTheTermListRewroteWhileItsRequestRanKeepsTheNewText) {
    harness.llm->holdReplies();
    const TranscriptLine added = uncertain(QStringLiteral("换成 vLMM 推理"));
    const QFuture<void> pass = state.retro()->runIdlePass();
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    // The term list rewrites the line while its old text is with the model. No user edit is
    // involved, so the pass has to notice that the text itself is no longer the one it sent.
    ASSERT_TRUE(waitFor(state.reapplyUserTerms({QStringLiteral("vLLM <= vLMM")})));
    ASSERT_EQ(line(added.id).text, QStringLiteral("换成 vLLM 推理"));
    // Close to the sent text and of fitting length; written in, it would bring the misspelling
    // back.
    ASSERT_TRUE(harness.llm->release(QStringLiteral("换成 vLMM 推理吧")));
    ASSERT_TRUE(waitFor(pass));
    EXPECT_EQ(line(added.id).text, QStringLiteral("换成 vLLM 推理"));
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("idle-retro: ")).isEmpty());
}

TEST_F(IdleRetroPassTest, ALineEditedOrShownInReviewWhileItsRequestRunsKeepsItsText) {
    harness.llm->holdReplies();
    const TranscriptLine edited = uncertain(QStringLiteral("用户会改的一句话"));
    const TranscriptLine reviewed = uncertain(QStringLiteral("会在回看时返回的一句"));
    const QFuture<void> pass = state.retro()->runIdlePass();
    // Already true when the call returns, before any request is seen, so a second pass can't slip
    // in between.
    EXPECT_TRUE(state.retro()->running());
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    TranscriptLine l = line(edited.id);
    l.originalText = l.text;
    l.text = QStringLiteral("用户的版本");
    state.session()->transcript().replace(0, l);
    ASSERT_TRUE(harness.llm->release(QStringLiteral("模型的版本一")));

    // The dropped reply doesn't end the pass: it goes on to the next line, which is then met by
    // the review.
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    state.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
    ASSERT_TRUE(harness.llm->release(QStringLiteral("模型的版本二")));
    ASSERT_TRUE(waitFor(pass));

    EXPECT_EQ(texts(), (QStringList{QStringLiteral("用户的版本"), reviewed.text}));
    EXPECT_FALSE(state.session()->draftDirty());
    // The flag has to be cleared on this way out too, or no idle pass could start afterwards.
    EXPECT_FALSE(state.retro()->running());
}

} // namespace
