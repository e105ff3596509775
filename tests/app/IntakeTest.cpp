// Final and interim text from the pipelines: echo suppression, term
// replacement, the pending decision, the cap, the live line.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/LiveIntake.h"
#include "app/TermExplanation.h"

namespace {

// Passes recognised text to the state's live intake and checks what reaches the transcript, the
// live line, the session log and the explainer. A test seeds earlier lines where it needs them,
// moves the harness clock when age matters, calls handleFinalText or updateInterimDisplay, and
// reads the state back. Set-up selects a combined system and microphone source; tests about other
// sources switch it themselves. A correction finishes after handleFinalText has returned, so the
// test that holds the model's reply waits for the request before releasing it, and waits again
// before reading the outcome.
const QString peer = QStringLiteral("对方");
// seed() turns these labels into a speaker through Speaker::fromText. The live line and the log
// show the same words in square brackets, so the expected strings below depend on them.
const QString self = QStringLiteral("我");

// The state and the test share one explainer, so text the state passes on can be read back through
// fed().
class IntakeTest : public IntakeFixture {
protected:
    void SetUp() override {
        // The base creates the data folder that session.log is written to; tests that read the log
        // rely on it.
        IntakeFixture::SetUp();
        // Corrections answer at once with the text unchanged unless a test
        // says otherwise; an explainer that is never started collects what
        // it is fed.
        explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr);
        AppStateTestAccess::setExplainer(state, explainer);
        // With both sources active a line can come from either party, which the echo tests and the
        // tagged live line need.
        state.session()->assignSource(AudioSource::systemAndMic(QStringLiteral("mic-1")),
                           AppStateTestAccess::key());
    }

    // One entry for each line waiting in the explainer. Skipping empty parts makes an empty buffer
    // an empty list rather than a list holding one empty string.
    QStringList fed() const { return explainer->pendingText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    std::shared_ptr<TermExplainer> explainer;
};

// A microphone line counts as echo when a matching peer line is at most 4.0 s old and among the
// last five lines. Each row sits on or just beyond one of those limits.
TEST_F(IntakeTest, EchoOfTheOtherPartyWithinFourSecondsAmongTheLastFiveLinesIsDropped) {
    const QString sentence = QStringLiteral("我们下周发布新版本");
    struct Case {
        const char* name;
        double peerAge;   // seconds between the peer line and the microphone text
        int newerLines;   // lines of the user's own between them
        bool dropped;
    };
    // The peer line itself takes one of the five places: with four newer lines it is the fifth
    // from the end and still counts, with five it is the sixth and no longer does. A negative age,
    // from a clock set back by 10 s, counts as recent.
    const Case cases[] = {
        {"at once", 0.5, 0, true},
        {"4.0 s later", 4.0, 0, true},
        {"4.1 s later", 4.1, 0, false},
        {"peer line dated in the future", -10.0, 0, true},
        {"four newer lines between", 1.0, 4, true},
        {"five newer lines between", 1.0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one state, so a peer line left by the row before could otherwise suppress
        // this row's text.
        state.session()->transcript().setLines({});
        harness.now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
        seed(sentence, {}, peer);
        for (int i = 0; i < c.newerLines; ++i) {
            seed(QStringLiteral("嗯"), {}, self);
        }
        harness.advance(c.peerAge);
        // Gives the microphone side a partial text, so the checks below can tell that a dropped
        // line still clears it.
        state.live()->updateInterimDisplay(std::nullopt, QStringLiteral("我们下周"));
        // The added comma, space and exclamation mark must not stop the match with the seeded
        // sentence.
        state.live()->handleFinalText(QStringLiteral("我们下周, 发布新版本!"), {},
                                      Speaker::Kind::Self);
        // The peer line, the newer lines, and one more if the text was kept: 1 + 4 + 0 = 5 for the
        // row with four between, 1 + 5 + 1 = 7 for the row with five.
        EXPECT_EQ(state.session()->transcript().count(), 1 + c.newerLines + (c.dropped ? 0 : 1));
        if (c.dropped) {
            EXPECT_EQ(state.live()->selfInterim(), QString());
            EXPECT_EQ(state.live()->interimText(), QString());
        }
    }
    // The log is not reset between rows, so this is the total over the table: one entry for each
    // of the four dropped rows, holding the text as heard, punctuation included.
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("echo-suppressed: ")).size(), 4);
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("echo-suppressed: ")).first(),
              QStringLiteral("echo-suppressed: 我们下周, 发布新版本!"));
}

// With capture times the window is about when the words were spoken, not
// when the lines arrived, and the other party's lines count together: a
// microphone line that heard several of them as one is their echo too.
TEST_F(IntakeTest, EchoIsJudgedByWhenTheWordsWereSpokenAndAcrossSeveralLines) {
    const auto t0 = CaptureSpan::Clock::time_point{} + std::chrono::hours(1);
    const auto at = [&](double from, double to) {
        const auto s = [&](double x) {
            // Fractional seconds do not convert implicitly to a clock's whole ticks, hence the
            // explicit cast.
            return t0 + std::chrono::duration_cast<CaptureSpan::Clock::duration>(
                            std::chrono::duration<double>(x));
        };
        return CaptureSpan{s(from), s(to)};
    };
    const QString a = QStringLiteral("我们下周发布新版本");
    const QString b = QStringLiteral("测试已经全部通过了");
    const QString c = QStringLiteral("请大家周五前提交评审");
    struct Case {
        const char* name;
        QString heard;
        CaptureSpan spoken;
        bool dropped;
    };
    // The peer speaks at 0–2, 3–5 and 6–8 s. Speech starting at 12.0 s is 4.0 s after the last of
    // these ended and is still echo; at 12.1 s the gap is 4.1 s and the line stays. The last row
    // overlaps all three spans but shares no sentence with them, so timing alone does not drop a
    // line.
    const Case cases[] = {
        {"the same words, their line long since arrived", a, at(0.1, 2.1), true},
        {"all three lines heard as one", a + QStringLiteral("，") + b + QStringLiteral("，") + c,
         at(0.1, 8.1), true},
        {"the last two heard as one", b + QStringLiteral("。") + c, at(3.1, 8.1), true},
        {"spoken 4.0 s after the nearest line ended", c, at(12.0, 14.0), true},
        {"spoken 4.1 s after it", c, at(12.1, 14.1), false},
        {"other words while they spoke", QStringLiteral("好的我这边没有问题可以开始"), at(0.1, 8.1),
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        state.session()->transcript().setLines({});
        harness.now = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
        int n = 0;
        for (const auto& [text, spoken] :
             {std::pair{a, at(0, 2)}, std::pair{b, at(3, 5)}, std::pair{c, at(6, 8)}}) {
            TranscriptLine line = seed(text, {}, peer);
            line.spoken = spoken;
            // seed() returns a copy, so the capture span has to be written back. The transcript
            // started empty, which makes the running count the index of the line just added.
            state.session()->transcript().replace(n++, line);
        }
        // Long after the lines arrived: by arrival, none would be recent.
        harness.advance(8.0);
        state.live()->handleFinalText(row.heard, {}, Speaker::Kind::Self, row.spoken);
        EXPECT_EQ(state.session()->transcript().count(), row.dropped ? 3 : 4);
    }
}

// The same sentence arrives at once after the peer line, so text and timing both fit an echo. It
// is kept both times because neither speaker kind is Self, giving 1 + 2 = 3 lines.
TEST_F(IntakeTest, OnlyTheMicrophoneSideOfACombinedSessionIsCheckedForEcho) {
    seed(QStringLiteral("我们下周发布新版本"), {}, peer);
    state.live()->handleFinalText(QStringLiteral("我们下周发布新版本"), {}, Speaker::Kind::Peer);
    state.live()->handleFinalText(QStringLiteral("我们下周发布新版本"), {}, Speaker::Kind::None);
    EXPECT_EQ(state.session()->transcript().count(), 3);
    EXPECT_EQ(state.session()->transcript().at(2).speaker.kind, Speaker::Kind::None);
}

TEST_F(IntakeTest, EchoIsComparedWithTheTextAsHeardOnBothSides) {
    // The peer line was edited by hand after it arrived; its recognised text
    // is what the microphone hears again. The user's term list changes the
    // microphone text only after the comparison.
    state.domain()->assignUserTerms({QStringLiteral("LiteLLM <= Light M")},
                                    AppStateTestAccess::key());
    TranscriptLine edited = seed(QStringLiteral("我们换成 LiteLLM 网关"), {}, peer);
    // originalText holds what was recognised before the edit. Compared with the edited text
    // instead, "light m" would be set against "LiteLLM". The lower case also shows that letter
    // case does not matter to the match.
    edited.originalText = QStringLiteral("我们换成 Light M 网关");
    state.session()->transcript().replace(0, edited);
    state.live()->handleFinalText(QStringLiteral("我们换成 light m 网关"), {}, Speaker::Kind::Self);
    EXPECT_EQ(state.session()->transcript().count(), 1);
}

// Covers what a plain accepted line leaves behind: its fields, its log entries and a draft marked
// as changed.
TEST_F(IntakeTest, LinesAreLoggedWithTheirSpeakerAndTheTermListApplied) {
    state.domain()->assignUserTerms({QStringLiteral("LiteLLM <= Light M")},
                                    AppStateTestAccess::key());
    state.live()->handleFinalText(QStringLiteral("light m"), {QStringLiteral("网关")},
                                  Speaker::Kind::Peer);
    state.live()->handleFinalText(QStringLiteral("好的"), {}, Speaker::Kind::None);
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("LiteLLM"));
    EXPECT_EQ(state.session()->transcript().at(0).speaker.kind, Speaker::Kind::Peer);
    EXPECT_EQ(state.session()->transcript().at(0).uncertainWords, QStringList{QStringLiteral("网关")});
    EXPECT_EQ(state.session()->transcript().at(0).date, harness.now);
    // Replacing a term on arrival does not count as an edit, so no original text is recorded.
    EXPECT_FALSE(state.session()->transcript().at(0).originalText.has_value());
    EXPECT_NE(state.session()->transcript().at(0).id, state.session()->transcript().at(1).id);
    // Comparing the whole log also proves that nothing else was written. Uncertain words get an
    // entry of their own after their line, and a line without a speaker has no bracketed tag.
    EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("transcript: [对方] LiteLLM"),
                                          QStringLiteral("uncertain: 网关"), QStringLiteral("transcript: 好的")}));
    EXPECT_TRUE(state.session()->draftDirty());
}

// Length is counted in UTF-16 units. Above 16 a line always waits; from 5 to 16 it waits only if
// it holds a near miss of a user term; at 4 or fewer it never does.
TEST_F(IntakeTest, LongLinesAndShortOnesNamingAUserTermWaitForCorrection) {
    const QStringList kubernetes{QStringLiteral("Kubernetes")};
    struct Case {
        const char* name;
        QString text;
        QStringList terms;
        bool waits;
    };
    // The Kubernetes rows are 3 + 10 + 3 = 16 units long, so length alone would not make them
    // wait. "Kubernetis" is one letter off the term and waits, while the exact spelling has
    // nothing to correct. An emoji takes two units, so nine of them make 18.
    const Case cases[] = {
        {"17 units", QString(17, QChar(u'字')), {}, true},
        {"16 units", QString(16, QChar(u'字')), {}, false},
        {"9 characters outside the basic plane are 18 units", QString(QStringLiteral("😀")).repeated(9), {}, true},
        {"16 units naming a term", QStringLiteral("部署到Kubernetis集群吧"), kubernetes, true},
        {"16 units naming no term", QStringLiteral("部署到Kubernetes集群吧"), kubernetes, false},
        {"16 units with an empty term list", QStringLiteral("部署到Kubernetis集群吧"), {}, false},
        {"5 units naming a term", QStringLiteral("Kuber"), {QStringLiteral("Kubex")}, true},
        {"4 units never wait", QStringLiteral("Kube"), {QStringLiteral("Kubx")}, false},
    };
    // Without this the correction could finish before the pending flag is read.
    harness.llm->holdReplies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.domain()->assignUserTerms(c.terms, AppStateTestAccess::key());
        // fed() is compared as a whole below, so text collected in the previous row must be gone
        // first.
        explainer->stop();
        state.live()->handleFinalText(c.text, {}, Speaker::Kind::Peer);
        const TranscriptLine& added = state.session()->transcript().at(state.session()->transcript().count() - 1);
        EXPECT_EQ(added.pendingCorrection, c.waits);
        // A waiting line reaches the explainer only after its correction.
        EXPECT_EQ(fed(), c.waits ? QStringList{} : QStringList{c.text});
        EXPECT_EQ(state.explanation()->isLLMBusy(), c.waits);
        if (c.waits) {
            // The request is sent in the background; releasing before it has arrived would find
            // nothing to answer.
            ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
            EXPECT_EQ(harness.llm->calls().back().text, c.text);
            ASSERT_TRUE(harness.llm->release(c.text));
            ASSERT_TRUE(waitUntil([&] { return !state.explanation()->isLLMBusy(); }));
            EXPECT_EQ(fed(), QStringList{c.text});
        }
    }
}

// At the limit each new line pushes out the oldest one. The lines are numbered from 0, so the
// first text tells how many have gone: "1" after one arrival, "2" after two.
TEST_F(IntakeTest, TheTranscriptKeepsTheNewest20000Lines) {
    QList<TranscriptLine> lines;
    for (int i = 0; i < 20000; ++i) {
        lines.append(TranscriptLine{.text = QString::number(i), .date = harness.now});
    }
    // Fills the transcript directly rather than through 20000 calls of the intake.
    state.session()->transcript().setLines(lines);
    state.live()->handleFinalText(QStringLiteral("新的一句"), {}, Speaker::Kind::Peer);
    ASSERT_EQ(state.session()->transcript().count(), 20000);
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("1"));
    EXPECT_EQ(state.session()->transcript().at(19999).text, QStringLiteral("新的一句"));
    state.live()->handleFinalText(QStringLiteral("再一句"), {}, Speaker::Kind::Peer);
    EXPECT_EQ(state.session()->transcript().count(), 20000);
    EXPECT_EQ(state.session()->transcript().at(0).text, QStringLiteral("2"));
}

// In updateInterimDisplay a missing value leaves that side as it was, while an empty string clears
// it. The steps build on each other, so their order matters.
TEST_F(IntakeTest, TheLiveLineFollowsTheSource) {
    state.live()->updateInterimDisplay(QStringLiteral("a"), std::nullopt);
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("[对方] a"));
    state.live()->updateInterimDisplay(std::nullopt, QStringLiteral("b"));
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("[对方] a\n[我] b"));
    state.live()->updateInterimDisplay(QString(), std::nullopt);
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("[我] b"));

    state.live()->updateInterimDisplay(QStringLiteral("a"), std::nullopt);
    state.live()->handleFinalText(QStringLiteral("对方说完了"), {}, Speaker::Kind::Peer);
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("[我] b"))
        << "a peer line clears only the peer part";
    // Both sides now hold text again, so the next check can show that only the microphone part
    // goes.
    state.live()->updateInterimDisplay(QStringLiteral("c"), std::nullopt);
    state.live()->handleFinalText(QStringLiteral("我也说完了"), {}, Speaker::Kind::Self);
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("[对方] c"))
        << "a line of mine clears only my part";
    state.live()->handleFinalText(QStringLiteral("对方也说完了"), {}, Speaker::Kind::Peer);
    EXPECT_EQ(state.live()->interimText(), QString());

    state.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    // With a single source only that side is shown, without a tag, though the other side's text is
    // still stored.
    state.live()->updateInterimDisplay(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("a"));
    state.session()->assignSource(AudioSource::microphone(QStringLiteral("mic-1")), AppStateTestAccess::key());
    // Called without arguments it changes neither side and rebuilds the live line for the new
    // source, which brings out the "b" stored earlier.
    state.live()->updateInterimDisplay();
    EXPECT_EQ(state.live()->interimText(), QStringLiteral("b"));
    // One source: its lines have no speaker and clear both sides.
    state.live()->handleFinalText(QStringLiteral("一句"), {}, Speaker::Kind::None);
    EXPECT_EQ(state.live()->peerInterim(), QString());
    EXPECT_EQ(state.live()->selfInterim(), QString());
}

TEST_F(IntakeTest, NothingArrivesWhileASavedSessionIsShown) {
    state.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
    state.live()->updateInterimDisplay(QStringLiteral("a"), QStringLiteral("b"));
    // Twenty units is above the waiting limit, so if this line were accepted it would also start a
    // correction.
    state.live()->handleFinalText(QString(20, QChar(u'字')), {}, Speaker::Kind::Peer);
    EXPECT_EQ(state.live()->peerInterim(), QString());
    EXPECT_EQ(state.live()->interimText(), QString());
    EXPECT_TRUE(state.session()->transcript().isEmpty());
    EXPECT_FALSE(state.session()->draftDirty());
    EXPECT_TRUE(logMessages().isEmpty());
}

} // namespace
