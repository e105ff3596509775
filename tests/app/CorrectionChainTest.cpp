// The live correction chain: one request at a time in arrival order, what
// is read when a request is made, which replies are kept and which lines
// they may still change.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/TermExplanation.h"
#include "app/TranscriptMapping.h"

#include "data/UserTerms.h"
#include "llm/VirtualTime.h"

#include <QScopeGuard>

#include <functional>

namespace {

class CorrectionChainTest : public IntakeFixture {
protected:
    void SetUp() override {
        IntakeFixture::SetUp();
        explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr);
        AppStateTestAccess::setExplainer(state, explainer);
        harness.llm->holdReplies();
    }

    // A waiting line handed to the chain, as the intake does.
    TranscriptLine queue(const QString& text) {
        const TranscriptLine line = seedPending(text);
        state.correction()->schedule(line.id, line.text);
        return line;
    }

    bool waitForRequests(int count) {
        return waitUntil(
            [&] { return harness.llm->callCount(QStringLiteral("correct")) == count; });
    }

    bool settled(const QUuid& id) {
        return waitUntil([&] {
            const std::optional<int> index = state.session()->transcript().indexOf(id);
            return !index || !state.session()->transcript().at(*index).pendingCorrection;
        });
    }

    // Replaces the idle explainer with a running one on a clock of the test's
    // own; the returned guard joins its loop, so it must go before the clock.
    [[nodiscard]] auto startExplainerOn(VirtualTime& time) {
        auto running =
            std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr, time.timing());
        AppStateTestAccess::setExplainer(state, running);
        running->start();
        return qScopeGuard([this] { AppStateTestAccess::setExplainer(state, nullptr); });
    }

    std::shared_ptr<TermExplainer> explainer;
};

TEST_F(CorrectionChainTest, RequestsGoOneAtATimeInArrivalOrder) {
    const TranscriptLine a = queue(QStringLiteral("第一句话有点长的句子"));
    const TranscriptLine b = queue(QStringLiteral("第二句话也有点长句子"));
    const TranscriptLine c = queue(QStringLiteral("第三句话同样很长句子"));
    ASSERT_TRUE(waitForRequests(1));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(correctionsAsked(), QStringList{a.text}) << "the second waits for the first";

    ASSERT_TRUE(harness.llm->release(QStringLiteral("第一句话已经改好的句子")));
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(line(a.id).text, QStringLiteral("第一句话已经改好的句子"));
    EXPECT_FALSE(line(a.id).pendingCorrection);
    EXPECT_TRUE(line(b.id).pendingCorrection);
    ASSERT_TRUE(harness.llm->release(QStringLiteral("第二句话也有点长的句子")));
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(harness.llm->release(QStringLiteral("第三句话同样很长的句子")));
    ASSERT_TRUE(settled(c.id));

    EXPECT_EQ(correctionsAsked(), (QStringList{a.text, b.text, c.text}));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("第一句话已经改好的句子"),
                                    QStringLiteral("第二句话也有点长的句子"),
                                    QStringLiteral("第三句话同样很长的句子")}));
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("corrected: ")),
              (QStringList{QStringLiteral("corrected: 第一句话已经改好的句子"),
                           QStringLiteral("corrected: 第二句话也有点长的句子"),
                           QStringLiteral("corrected: 第三句话同样很长的句子")}));
    EXPECT_EQ(
        explainer->pendingText(),
        QStringLiteral("第一句话已经改好的句子\n第二句话也有点长的句子\n第三句话同样很长的句子\n"));
    EXPECT_TRUE(state.session()->draftDirty());
    const ScriptedLLMClient::Call first = harness.llm->calls().front();
    EXPECT_FALSE(first.context.has_value());
}

// The chain says it runs from the first queued line until its last link has
// ended, and no longer once cancelled with a request still out.
TEST_F(CorrectionChainTest, RunsWhileALinkIsOutstanding) {
    LiveCorrection& chain = *state.correction();
    QStringList changes;
    QObject::connect(&chain, &LiveCorrection::runningChanged, [&] {
        changes.append(chain.running() ? QStringLiteral("on") : QStringLiteral("off"));
    });
    EXPECT_FALSE(chain.running());
    const TranscriptLine a = queue(QStringLiteral("第一句话有点长的句子"));
    const TranscriptLine b = queue(QStringLiteral("第二句话也有点长句子"));
    EXPECT_TRUE(chain.running());
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(harness.llm->release(QStringLiteral("第一句话改好了的句子")));
    ASSERT_TRUE(settled(a.id));
    EXPECT_TRUE(chain.running()) << "the second line is still out";
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(harness.llm->release(QStringLiteral("第二句话改好了句子")));
    ASSERT_TRUE(settled(b.id));
    ASSERT_TRUE(waitUntil([&] { return !chain.running(); }));
    EXPECT_EQ(changes, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));

    queue(QStringLiteral("第三句话同样很长句子"));
    ASSERT_TRUE(waitForRequests(3));
    chain.cancel();
    EXPECT_FALSE(chain.running());
    EXPECT_EQ(chain.task(), nullptr);
}

TEST_F(CorrectionChainTest, GlossarySceneAndClientAreReadWhenTheRequestIsMade) {
    state.domain()->assignScenePrompt(QStringLiteral("旧场景"), AppStateTestAccess::key());
    state.domain()->assignUserTerms({QStringLiteral("Kubernetes")}, AppStateTestAccess::key());
    queue(QStringLiteral("第一句话有点长的句子"));
    const TranscriptLine second = queue(QStringLiteral("第二句话也有点长句子"));
    ASSERT_TRUE(waitForRequests(1));
    // Changed while the first request is in flight, before the second is made.
    state.domain()->assignScenePrompt(QStringLiteral("新场景"), AppStateTestAccess::key());
    state.domain()->assignUserTerms({QStringLiteral("vLLM")}, AppStateTestAccess::key());
    state.session()->terms().append({TermCard{.term = QStringLiteral("RAG")}});
    ASSERT_TRUE(harness.llm->release(QStringLiteral("第一句话有点长的句子")));
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(harness.llm->release(second.text));
    ASSERT_TRUE(settled(second.id));

    const std::vector<ScriptedLLMClient::Call> calls = harness.llm->calls();
    EXPECT_EQ(calls[0].scene, QStringLiteral("旧场景"));
    EXPECT_EQ(calls[0].terms, QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(calls[1].scene, QStringLiteral("新场景"));
    EXPECT_EQ(calls[1].terms, (QStringList{QStringLiteral("vLLM"), QStringLiteral("RAG")}));
}

TEST_F(CorrectionChainTest, RepliesOfHalfToTwiceTheLengthAreKept) {
    struct Case {
        const char* name;
        int sent;
        int reply;
        bool kept;
    };
    const Case cases[] = {
        {"10 to 5", 10, 5, true},   {"10 to 4", 10, 4, false},   {"3 to 1", 3, 1, true},
        {"10 to 20", 10, 20, true}, {"10 to 21", 10, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Close to the line whatever its length: fewer of its characters, or
        // all of them and one Latin word (one unit however long).
        const QString sent(c.sent, QChar(u'错'));
        const QString reply = c.reply <= c.sent
                                  ? QString(c.reply, QChar(u'错'))
                                  : sent + QString(c.reply - c.sent, QLatin1Char('x'));
        const TranscriptLine added = queue(sent);
        ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
        ASSERT_TRUE(harness.llm->release(reply));
        ASSERT_TRUE(settled(added.id));
        EXPECT_EQ(line(added.id).text, c.kept ? reply : sent);
        // A refused reply still ends the wait; the log says it was refused
        // and why, and the model fails as with an error status.
        if (c.kept) {
            EXPECT_EQ(logMessages().last(), QStringLiteral("corrected: ") + reply);
        } else {
            EXPECT_EQ(
                logMessages().last(),
                QStringLiteral("correction refused (AI 回复长度不符（原句 %1 字，回复 %2 字）): ")
                        .arg(c.sent)
                        .arg(c.reply) +
                    sent);
        }
        EXPECT_EQ(state.languageModel()->failing(), !c.kept);
    }
}

// A model that answers with another sentence altogether changes no line;
// one that puts a misheard term right does, and the line keeps what was
// recognised, so the correction can be taken back.
TEST_F(CorrectionChainTest, OnlyAReplyCloseToTheLineIsTakenAndItCanBeTakenBack) {
    struct Case {
        const char* name;
        QString sent;
        QString reply;
        bool taken;
    };
    const Case cases[] = {
        {"a misheard term", QStringLiteral("the light llm gateway handles retries 6"),
         QStringLiteral("the LiteLLM gateway handles retries 6"), true},
        {"Chinese heard for a Latin name", QStringLiteral("我们今天把服务部署到库伯耐蒂斯集群上面"),
         QStringLiteral("我们今天把服务部署到Kubernetes集群上面"), true},
        {"punctuation only", QStringLiteral("那我们先看一下延迟的数据吧"),
         QStringLiteral("那我们，先看一下延迟的数据吧。"), true},
        {"another sentence", QStringLiteral("我们今天讨论一下网关的重试策略和超时"),
         QStringLiteral("今天天气很好我们一起去公园散步吧好吗"), false},
        {"another English sentence", QStringLiteral("the light llm gateway handles retries 6"),
         QStringLiteral("I really enjoy eating apples every morning"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptLine added = queue(c.sent);
        ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
        ASSERT_TRUE(harness.llm->release(c.reply));
        ASSERT_TRUE(settled(added.id));
        const TranscriptLine now = line(added.id);
        EXPECT_EQ(now.text, c.taken ? c.reply : c.sent);
        EXPECT_EQ(now.recognizedText, c.taken ? std::optional(c.sent) : std::nullopt);
        EXPECT_EQ(now.canRestore(), c.taken);
        if (c.taken) {
            // Kept in the draft and the history as it is on screen.
            EXPECT_EQ(TranscriptMapping::toScreen(TranscriptMapping::toStored(now)).recognizedText,
                      c.sent);
            state.editing()->restoreOriginalText(added.id);
            EXPECT_EQ(line(added.id).text, c.sent);
            EXPECT_FALSE(line(added.id).canRestore());
        }
    }
}

// The term list changes while a line's request is out: the rule shows in
// the line whatever the model answers, the newest rule winning over the
// reply's older spelling.
TEST_F(CorrectionChainTest, ATermRuleAddedWhileTheRequestRunsShowsInTheLine) {
    const QString sent = QStringLiteral("the light llm gateway handles retries 6");
    struct Case {
        const char* name;
        std::optional<QString> reply; // none: the request fails
        QString shown;
        bool refused = false;
    };
    const Case cases[] = {
        {"a reply without the rule", QStringLiteral("The light llm gateway handles retries 6."),
         QStringLiteral("The LiteLLM gateway handles retries 6.")},
        {"the line itself back", sent, QStringLiteral("the LiteLLM gateway handles retries 6")},
        {"a failed request", std::nullopt, QStringLiteral("the LiteLLM gateway handles retries 6")},
        {"another sentence", QStringLiteral("I really enjoy eating apples every morning"),
         QStringLiteral("the LiteLLM gateway handles retries 6"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(UserTerms::save({}));
        state.domain()->adoptUserTerms({});
        const TranscriptLine added = queue(sent);
        ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
        ASSERT_EQ(state.domain()->addCorrectionLine(QStringLiteral("LiteLLM <= light llm")),
                  std::nullopt);
        ASSERT_TRUE(waitFor(state.reapplyUserTerms(state.domain()->userTerms())));
        ASSERT_EQ(line(added.id).text, sent) << "a waiting line is the reply's to change";
        ASSERT_TRUE(harness.llm->release(c.reply ? ScriptedLLMClient::Reply(*c.reply)
                                                 : ScriptedLLMClient::failure()));
        ASSERT_TRUE(settled(added.id));
        EXPECT_EQ(line(added.id).text, c.shown);
        if (c.refused) {
            EXPECT_TRUE(logMessages().last().startsWith(QStringLiteral("correction refused (")));
            EXPECT_TRUE(logMessages().last().endsWith(QStringLiteral("): ") + sent));
        } else {
            EXPECT_EQ(logMessages().last(), QStringLiteral("corrected: ") + c.shown);
        }
    }
}

// Every request failing marks the model as failing (the footer says so,
// where "云端AI就绪" stayed before), whether the service answered with an
// error or with a reply no line may take; the next request that succeeds
// takes it back.
TEST_F(CorrectionChainTest, FailingRequestsMarkTheModelUntilOneSucceeds) {
    harness.llm->answerAtOnce();
    // The cloud service, set up and answering: ready until a request fails.
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
    const QString line = QStringLiteral("我们把网关部署到库伯内特斯集群上面");
    struct Case {
        const char* name;
        ScriptedLLMClient::Reply reply;
        // In the log line of a refusal.
        const char* why;
    };
    const Case cases[] = {
        {"an error status", ScriptedLLMClient::failure(), nullptr},
        {"an unrelated sentence", QStringLiteral("今天天气很好我们一起去公园散步吧好吗"),
         "AI 回复与原句相差太大"},
        {"a long paragraph",
         QStringLiteral("好的，我来帮你校对这句话。") + line +
             QStringLiteral("。这里“库伯内特斯”应为 Kubernetes，是一个开源的容器编排系统，"
                            "用于自动部署、扩展和管理容器化应用程序。"),
         "AI 回复长度不符"},
        {"JSON as text",
         QStringLiteral(R"({"sentence":"%1","changes":[{"from":"库伯内特斯","to":"Kubernetes"}]})")
             .arg(line),
         "AI 回复不是一句修正后的句子"},
    };
    // A failed request's line is logged with its text as it stands; a
    // refused reply's line is not logged as corrected.
    qsizetype logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.llm->onCorrect = [](const ScriptedLLMClient::Call& call) {
            return ScriptedLLMClient::Reply(call.text);
        };
        ASSERT_TRUE(settled(queue(line).id));
        ++logged;
        ASSERT_FALSE(state.languageModel()->failing());
        ASSERT_TRUE(state.languageModel()->isReady());

        harness.llm->onCorrect = [&](const ScriptedLLMClient::Call&) { return c.reply; };
        const TranscriptLine failed = queue(line);
        ASSERT_TRUE(settled(failed.id));
        EXPECT_TRUE(state.languageModel()->failing());
        EXPECT_FALSE(state.languageModel()->isReady());
        EXPECT_EQ(this->line(failed.id).text, line);
        if (!c.why) {
            ++logged;
        } else {
            EXPECT_TRUE(logMessages().last().startsWith(QStringLiteral("correction refused (") +
                                                        QString::fromUtf8(c.why)))
                << logMessages().last().toStdString();
            EXPECT_TRUE(logMessages().last().endsWith(QStringLiteral("): ") + line));
            EXPECT_EQ(logMessagesStartingWith(QStringLiteral("corrected: ")).size(), logged)
                << "a refused reply is no correction";
        }
    }
}

TEST_F(CorrectionChainTest, AFailedRequestLeavesTheTextAndEndsTheWait) {
    const TranscriptLine added = queue(QStringLiteral("部署到库伯内特斯集群上面去"));
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    ASSERT_TRUE(harness.llm->release(ScriptedLLMClient::failure()));
    ASSERT_TRUE(settled(added.id));
    EXPECT_EQ(line(added.id).text, added.text);
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("corrected: ") + added.text});
    EXPECT_EQ(explainer->pendingText(), added.text + QLatin1Char('\n'));
    EXPECT_TRUE(state.session()->draftDirty());
    EXPECT_TRUE(state.session()->notice() == std::nullopt);
}

TEST_F(CorrectionChainTest, ALateReplyNeverOverwritesWhatTheUserWroteNorReachesAGoneLine) {
    const TranscriptLine editedBefore = queue(QStringLiteral("用户在停止后改过的一句话"));
    const TranscriptLine editedDuring = queue(QStringLiteral("请求途中被用户改过的一句"));
    const TranscriptLine underEdit = queue(QStringLiteral("回复到达时正在编辑的一句"));
    const TranscriptLine deleted = queue(QStringLiteral("请求途中被删除掉的一句话"));
    const TranscriptLine untouched = queue(QStringLiteral("没人碰过的这一句话很长"));

    // A line edited after a stop keeps its edit; the stop has cleared its mark.
    {
        TranscriptLine l = line(editedBefore.id);
        l.originalText = l.text;
        l.text = QStringLiteral("用户的版本");
        l.pendingCorrection = false;
        state.session()->transcript().replace(*state.session()->transcript().indexOf(l.id), l);
    }
    // Close to the untouched line, and so taken there; for the others it
    // is no correction at all.
    const QString reply = QStringLiteral("没人碰过的这一句话很长呢");
    const auto answer = [&](const QString& reply) {
        ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
        ASSERT_TRUE(harness.llm->release(reply));
    };
    answer(reply);

    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    {
        TranscriptLine l = line(editedDuring.id);
        l.originalText = l.text;
        l.text = QStringLiteral("用户途中的版本");
        state.session()->transcript().replace(*state.session()->transcript().indexOf(l.id), l);
    }
    answer(reply);

    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    AppStateTestAccess::setEditingLineID(state, underEdit.id);
    answer(reply);

    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    state.session()->transcript().removeAt(*state.session()->transcript().indexOf(deleted.id));
    answer(reply);

    answer(reply);
    ASSERT_TRUE(settled(untouched.id));

    EXPECT_EQ(line(editedBefore.id).text, QStringLiteral("用户的版本"));
    EXPECT_EQ(line(editedDuring.id).text, QStringLiteral("用户途中的版本"));
    EXPECT_EQ(line(underEdit.id).text, underEdit.text);
    EXPECT_FALSE(state.session()->transcript().indexOf(deleted.id).has_value());
    EXPECT_EQ(line(untouched.id).text, reply);
    for (const TranscriptLine& l : state.session()->transcript().lines()) {
        EXPECT_FALSE(l.pendingCorrection) << l.text.toStdString();
        EXPECT_NE(l.originalText, std::optional(reply));
    }
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("corrected: ")).size(), 1);
}

// A stop ends every link of the chain: the request out is abandoned at
// once, the lines behind it are never sent, and lines the stopped session
// still delivers wait for nothing. The next session's chain starts afresh.
TEST_F(CorrectionChainTest, AStopCancelsEveryLinkAndNothingOfTheSessionIsSentAfterIt) {
    const TranscriptLine a = queue(QStringLiteral("停止前正在校准的第一句"));
    const TranscriptLine b = queue(QStringLiteral("停止前排队等待的第二句"));
    const TranscriptLine c = queue(QStringLiteral("停止前排在最后的第三句"));
    ASSERT_TRUE(waitForRequests(1));
    const TaskRef first = AppStateTestAccess::correctionLinks(state).front();
    const TaskRef tail = state.correction()->task();

    state.stop();
    EXPECT_EQ(state.correction()->task(), nullptr);
    EXPECT_FALSE(state.correction()->running());
    // The held request saw its token and gave up, with no reply released.
    EXPECT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return first->isFinished() && tail->isFinished(); }));

    // Speech the stop still lets be recognised goes in as heard.
    state.live()->handleFinalText(QStringLiteral("停止之后才识别出来的很长的一句话"), {},
                                  Speaker::Kind::None);
    EXPECT_FALSE(state.session()->transcript().lines().last().pendingCorrection);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(correctionsAsked(), QStringList{a.text});
    for (const TranscriptLine& l : {a, b, c}) {
        EXPECT_EQ(line(l.id).text, l.text);
        EXPECT_FALSE(line(l.id).pendingCorrection);
    }
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("corrected: ")).isEmpty());

    // The next session's first line is sent at once.
    state.correction()->open();
    const TranscriptLine d = queue(QStringLiteral("新会话的第一句话很长的"));
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(harness.llm->release(QStringLiteral("新会话的第一句话很长的呢")));
    ASSERT_TRUE(settled(d.id));
    EXPECT_EQ(line(d.id).text, QStringLiteral("新会话的第一句话很长的呢"));
    EXPECT_EQ(correctionsAsked(), (QStringList{a.text, d.text}));
}

// Cancelled without a stop (another session on screen), the chain ends the
// same way; the lines that arrive next are corrected.
TEST_F(CorrectionChainTest, ACancelReachesEveryLinkAndLeavesTheChainOpen) {
    queue(QStringLiteral("取消前正在校准的第一句"));
    queue(QStringLiteral("取消前排队等待的第二句"));
    ASSERT_TRUE(waitForRequests(1));
    const std::vector<TaskRef> links = AppStateTestAccess::correctionLinks(state);
    ASSERT_EQ(links.size(), 2u);
    state.correction()->cancel();
    for (const TaskRef& link : links) {
        EXPECT_TRUE(link->isCancelled());
    }
    EXPECT_TRUE(AppStateTestAccess::correctionLinks(state).empty());
    ASSERT_TRUE(waitUntil([&] { return links.back()->isFinished(); }));

    const TranscriptLine next = queue(QStringLiteral("取消之后来的新的一句话"));
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(harness.llm->release(next.text));
    ASSERT_TRUE(settled(next.id));
    EXPECT_EQ(correctionsAsked().size(), 2);
    EXPECT_TRUE(AppStateTestAccess::correctionLinks(state).size() <= 1u)
        << "finished links are let go";
}

TEST_F(CorrectionChainTest, ANewSessionCancelsTheChainAndTheRetroPass) {
    seed(QStringLiteral("部署到Kubernetis集群"));
    state.retro()->restart({QStringLiteral("Kubernetes")});
    ASSERT_TRUE(waitForRequests(1));
    queue(QStringLiteral("新会话之前还在校准的一句"));
    ASSERT_TRUE(waitForRequests(2));

    state.newSession();
    // Both requests end with their session, and the next line's is sent at
    // once rather than behind them.
    const TranscriptLine next = queue(QStringLiteral("新会话的第一句话很长的"));
    ASSERT_TRUE(waitUntil(
        [&] { return correctionsAsked().size() == 3 && harness.llm->waitingCount() == 1; }));
    EXPECT_EQ(correctionsAsked().back(), next.text);
    ASSERT_TRUE(harness.llm->release(QStringLiteral("新会话的第一句话很长的呢")));
    ASSERT_TRUE(settled(next.id));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("新会话的第一句话很长的呢")});
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("corrected: ")),
              QStringList{QStringLiteral("corrected: 新会话的第一句话很长的呢")});
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("retro: ")).isEmpty());
}

TEST_F(CorrectionChainTest, ATailCancelledInFlightWritesNothing) {
    const TranscriptLine a = queue(QStringLiteral("回复之前就被取消的一句"));
    ASSERT_TRUE(waitForRequests(1));
    state.correction()->task()->cancel();
    ASSERT_TRUE(waitUntil([&] { return state.correction()->task()->isFinished(); }));
    EXPECT_EQ(line(a.id).text, a.text);
    EXPECT_TRUE(logMessages().isEmpty());
    EXPECT_TRUE(explainer->pendingText().isEmpty());
}

TEST_F(CorrectionChainTest, TheExplainerHoldsBackWhileALineWaitsForItsCorrection) {
    VirtualTime time;
    const auto joinFirst = startExplainerOn(time);
    ASSERT_TRUE(time.waitAsleep());

    const QString longLine = QStringLiteral("这是一句需要等待语言模型校准的很长的句子");
    state.live()->handleFinalText(QStringLiteral("短句"), {}, Speaker::Kind::None);
    state.live()->handleFinalText(longLine, {}, Speaker::Kind::None);
    const TranscriptLine waiting = state.session()->transcript().at(1);
    ASSERT_TRUE(waiting.pendingCorrection);
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 0)
        << "held back while a line waits";

    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    ASSERT_TRUE(harness.llm->release(longLine));
    ASSERT_TRUE(settled(waiting.id));
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
    EXPECT_EQ(harness.llm->calls().back().text, QStringLiteral("短句\n") + longLine);
}

TEST_F(CorrectionChainTest, ANewSessionLetsTheExplainerGoOnAtOnce) {
    VirtualTime time;
    const auto joinFirst = startExplainerOn(time);
    ASSERT_TRUE(time.waitAsleep());

    state.live()->handleFinalText(QStringLiteral("短句"), {}, Speaker::Kind::None);
    state.live()->handleFinalText(QStringLiteral("这是一句需要等待语言模型校准的很长的句子"), {},
                                  Speaker::Kind::None);
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    ASSERT_EQ(harness.llm->callCount(QStringLiteral("extract")), 0);

    // The waiting line went with its session; what was fed goes out now, not
    // when the longest hold-back runs out.
    state.resetSession();
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    EXPECT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
}

TEST_F(CorrectionChainTest, BusyWhileALineWaitsOrAnExportUsesTheLocalModel) {
    EXPECT_FALSE(state.explanation()->isLLMBusy());
    state.backends()->assignBackend(AppState::LLMBackend::Local, AppStateTestAccess::key());
    AppStateTestAccess::setExportTask(state, TaskHandle::make());
    EXPECT_TRUE(state.explanation()->isLLMBusy());
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    EXPECT_FALSE(state.explanation()->isLLMBusy())
        << "a cloud service serves the export and the explainer at once";
    AppStateTestAccess::setExportTask(state, nullptr);
    seedPending(QStringLiteral("等待中"));
    EXPECT_TRUE(state.explanation()->isLLMBusy());
}

// The explainer holds back exactly while the model is busy, whichever input
// changed last and however it changed; a new explainer starts out so.
TEST_F(CorrectionChainTest, TheExplainerDefersExactlyWhileTheModelIsBusy) {
    const auto withoutPending = [this](const QUuid& id) {
        const int index = *state.session()->transcript().indexOf(id);
        TranscriptLine done = state.session()->transcript().at(index);
        done.pendingCorrection = false;
        state.session()->transcript().replace(index, done);
    };
    QUuid waiting;
    const struct Step {
        const char* what;
        std::function<void()> change;
        bool defers;
    } steps[] = {
        {"a line waits", [&] { waiting = seedPending(QStringLiteral("等待中")).id; }, true},
        {"its correction lands", [&] { withoutPending(waiting); }, false},
        {"a line waits again", [&] { waiting = seedPending(QStringLiteral("又一句")).id; }, true},
        {"it is deleted",
         [&] { state.session()->transcript().removeAt(*state.session()->transcript().indexOf(waiting)); }, false},
        {"the local model summarises",
         [&] {
             state.backends()->assignBackend(AppState::LLMBackend::Local,
                                             AppStateTestAccess::key());
             AppStateTestAccess::setExportTask(state, TaskHandle::make());
         },
         true},
        {"the cloud serves instead",
         [&] {
             state.backends()->assignBackend(AppState::LLMBackend::DeepSeek,
                                             AppStateTestAccess::key());
         },
         false},
        {"back to the local model",
         [&] {
             state.backends()->assignBackend(AppState::LLMBackend::Local,
                                             AppStateTestAccess::key());
         },
         true},
        {"the export ends", [&] { AppStateTestAccess::setExportTask(state, nullptr); }, false},
        {"a line waits in a session", [&] { seedPending(QStringLiteral("会话中")); }, true},
        {"the session is reset", [&] { state.resetSession(); }, false},
        {"a line waits, then a new explainer comes",
         [&] {
             seedPending(QStringLiteral("换人"));
             explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr);
             AppStateTestAccess::setExplainer(state, explainer);
         },
         true},
    };
    EXPECT_FALSE(explainer->shouldDeferFlush());
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(state.explanation()->isLLMBusy(), step.defers) << step.what;
        EXPECT_EQ(explainer->shouldDeferFlush(), step.defers) << step.what;
    }
}

} // namespace

namespace {

TEST(CorrectionChainLifetime, AReplyThatArrivesAfterTheStateIsGoneIsDropped) {
    AppHarness harness;
    AppState& state = harness.make();
    ASSERT_TRUE(DataFolder::ensureExists());
    harness.llm->holdReplies();
    const TranscriptLine line{.text = QStringLiteral("状态销毁时还在等回复的一句"),
                              .pendingCorrection = true};
    state.session()->transcript().append(line);
    state.correction()->schedule(line.id, line.text);
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    const TaskRef link = state.correction()->task();
    harness.destroy();
    // The state's end stops the request; a reply that comes all the same has
    // no state to run on and is dropped whole, so the link never ends and
    // nothing is logged.
    EXPECT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 0; }))
        << "the request went on after the state";
    (void)harness.llm->release(QStringLiteral("状态销毁后才到的回复"));
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(link->isFinished());
    EXPECT_TRUE(logMessages().isEmpty());
}

} // namespace
