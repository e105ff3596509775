// Terms from the explainer: cards, hotwords and their caps, the pass they
// start, and the explainer's availability reports.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/TermExplanation.h"

#include "data/Preferences.h"
#include "llm/TermResult.h"

namespace {

// Only the term differs between tests; the other two texts are fixed, so a card can be checked
// against them.
TermResult term(const QString& text) {
    return TermResult{.term = text, .expansion = QStringLiteral("x"), .explanation = QStringLiteral("解释")};
}

class TermCardsTest : public IntakeFixture {
protected:
    // The base set-up runs first. The fake engine is then placed in the state, so tests can see
    // which hotwords reach a recogniser already in use.
    void SetUp() override {
        IntakeFixture::SetUp();
        AppStateTestAccess::setEngine(state, engine);
    }

    // Keeps the order of the cards, so one comparison checks both their number and their order.
    QStringList cardTerms() const {
        QStringList out;
        for (const TermCard& card : state.session()->terms().cards()) {
            out.append(card.term);
        }
        return out;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
};

TEST_F(TermCardsTest, EachReportedTermBecomesACardAndEachSingleWordAHotword) {
    state.explanation()->assignHotwords({QStringLiteral("LoRA")}, AppStateTestAccess::key());
    // A value no report would produce, so the comparison further down proves that the report
    // replaced the engine's list.
    engine->setHotwords({QStringLiteral("before the report")});
    state.explanation()->handleExtractedTerms(
        {term(QStringLiteral(" RAG ")), term(QStringLiteral("lora")),
         term(QStringLiteral("Mixture of Experts")), term(QStringLiteral("  ")),
         term(QStringLiteral("vLLM"))});

    // Cards keep what was reported, untrimmed, with an id each.
    EXPECT_EQ(cardTerms(), (QStringList{QStringLiteral(" RAG "), QStringLiteral("lora"),
                                        QStringLiteral("Mixture of Experts"), QStringLiteral("  "),
                                        QStringLiteral("vLLM")}));
    EXPECT_EQ(state.session()->terms().at(0).explanation, QStringLiteral("解释"));
    EXPECT_NE(state.session()->terms().at(0).id, state.session()->terms().at(1).id);
    // Newest first; a phrase and a known word in another case are left out.
    const QStringList expected{QStringLiteral("vLLM"), QStringLiteral("RAG"), QStringLiteral("LoRA")};
    // Traced: LoRA is known; RAG is trimmed and put in front; lora matches LoRA and is dropped,
    // the stored spelling staying; the phrase and the blank are passed over; vLLM goes in front
    // last.
    EXPECT_EQ(state.explanation()->hotwords(), expected);
    EXPECT_EQ(Preferences::value(QStringLiteral("hotwords")).toStringList(), expected);
    // The state, Preferences and the engine must agree after a report. The engine receives
    // hotwordList(), so that is what it is compared with.
    EXPECT_EQ(engine->hotwords(), state.explanation()->hotwordList());
    EXPECT_TRUE(state.session()->draftDirty());
    // The log also takes the terms untrimmed, joined by a comma and a space, which explains the
    // double space after the colon and the run of spaces for the blank term.
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("terms:  RAG , lora, Mixture of Experts,   , vLLM")});
}

// Neither term adds a hotword, as one is known in lower case and the other is a phrase. The pass
// must start all the same and correct the lines already in the transcript.
TEST_F(TermCardsTest, NewTermsStartARetroPassPhrasesAndKnownHotwordsIncluded) {
    state.explanation()->assignHotwords({QStringLiteral("kubernetes")}, AppStateTestAccess::key());
    const TranscriptLine cluster = seed(QStringLiteral("部署到Kubernetis集群"));
    const TranscriptLine experts = seed(QStringLiteral("这是 Mixture of Expert 架构"));
    // The script corrects only the two misspellings and returns all other text unchanged. The
    // space after Expert keeps it from matching inside Experts.
    harness.llm->onCorrect = [](const ScriptedLLMClient::Call& call) {
        return ScriptedLLMClient::Reply(QString(call.text)
                                            .replace(QStringLiteral("Kubernetis"), QStringLiteral("Kubernetes"))
                                            .replace(QStringLiteral("Expert "), QStringLiteral("Experts ")));
    };
    state.explanation()->handleExtractedTerms(
        {term(QStringLiteral("Kubernetes")), term(QStringLiteral("Mixture of Experts"))});
    // The task is tested for null before it is asked whether it has finished, since the pass may
    // not have begun yet.
    ASSERT_TRUE(
        waitUntil([&] { return state.retro()->task() && state.retro()->task()->isFinished(); }));
    EXPECT_EQ(state.explanation()->hotwords(), QStringList{QStringLiteral("kubernetes")});
    EXPECT_EQ(cardTerms().size(), 2);
    EXPECT_EQ(line(cluster.id).text, QStringLiteral("部署到Kubernetes集群"));
    EXPECT_EQ(line(experts.id).text, QStringLiteral("这是 Mixture of Experts 架构"));
}

// A blank term still becomes a card, but with nothing left after trimming there is no hotword to
// add and nothing to look for in the transcript.
TEST_F(TermCardsTest, BlankTermsAloneStartNoPass) {
    state.explanation()->handleExtractedTerms({term(QStringLiteral(" \n"))});
    EXPECT_EQ(state.session()->terms().count(), 1);
    EXPECT_TRUE(state.explanation()->hotwords().isEmpty());
    EXPECT_FALSE(state.retro()->task());
}

TEST_F(TermCardsTest, AReportWhileASavedSessionIsShownChangesNothing) {
    const QStringList stored{QStringLiteral("stored before")};
    // Stored after the state was made, so the state's own list is still empty. Any write by the
    // report would replace this value, which makes the last comparison show that nothing was
    // saved.
    Preferences::setValue(QStringLiteral("hotwords"), stored);
    state.session()->assignViewingHistory(SavedSession{}, AppStateTestAccess::key());
    state.explanation()->handleExtractedTerms({term(QStringLiteral("RAG"))});
    EXPECT_TRUE(state.session()->terms().isEmpty());
    EXPECT_TRUE(state.explanation()->hotwords().isEmpty());
    EXPECT_EQ(Preferences::value(QStringLiteral("hotwords")).toStringList(), stored);
    EXPECT_FALSE(state.session()->draftDirty());
    EXPECT_FALSE(state.retro()->task());
    EXPECT_TRUE(logMessages().isEmpty());
}

TEST_F(TermCardsTest, AtMost1500CardsAndTheNewest20Hotwords) {
    QList<TermCard> cards;
    // 1499 cards and 3 reported ones make 1502, two above the cap. The two oldest, old0 and old1,
    // are dropped, so old2 comes first and the last report sits at index 1499. The reported terms
    // are phrases, so the hotword list is still empty for the second half.
    for (int i = 0; i < 1499; ++i) {
        cards.append(TermCard{.term = QStringLiteral("old%1").arg(i)});
    }
    state.session()->terms().setCards(cards);
    state.explanation()->handleExtractedTerms(
        {term(QStringLiteral("a b")), term(QStringLiteral("c d")), term(QStringLiteral("e f"))});
    ASSERT_EQ(state.session()->terms().count(), 1500);
    EXPECT_EQ(state.session()->terms().at(0).term, QStringLiteral("old2"));
    EXPECT_EQ(state.session()->terms().at(1499).term, QStringLiteral("e f"));

    QStringList reported;
    for (int i = 1; i <= 21; ++i) {
        // Prepending builds the expected order, newest first. After 21 reports it runs from word21
        // to word1, and its first 20 end at word2, so word1 is the one that fell out.
        reported.prepend(QStringLiteral("word%1").arg(i));
        state.explanation()->handleExtractedTerms({term(reported.first())});
    }
    EXPECT_EQ(state.explanation()->hotwords(), reported.mid(0, 20));
    EXPECT_EQ(Preferences::value(QStringLiteral("hotwords")).toStringList(), reported.mid(0, 20));
}

// An empty term list returns the hotwords as they are. Otherwise kubernetes is dropped because of
// Kubernetes, vLLM matches nothing, and the rest keep their order.
TEST(NewHotwordsNotInUserTerms, DropsHotwordsTheTermListNamesIgnoringCase) {
    const QStringList hotwords{QStringLiteral("RAG"), QStringLiteral("kubernetes"), QStringLiteral("LoRA")};
    EXPECT_EQ(TermExplanation::newHotwordsNotInUserTerms(hotwords, {}), hotwords);
    EXPECT_EQ(TermExplanation::newHotwordsNotInUserTerms(
                  hotwords, {QStringLiteral("Kubernetes"), QStringLiteral("vLLM")}),
              (QStringList{QStringLiteral("RAG"), QStringLiteral("LoRA")}));
}

// A report carries the generation of the client it is about and counts only while that is the
// current one. After the bump a late yes for the first generation must not undo the no, while one
// for the current generation does.
TEST_F(TermCardsTest, AvailabilityReportsAboutAReplacedClientAreDropped) {
    const quint64 first = state.languageModel()->generation();
    state.languageModel()->applyAvailability(false, first);
    EXPECT_FALSE(state.languageModel()->available());
    AppStateTestAccess::bumpLLMGeneration(state);
    state.languageModel()->applyAvailability(true, first);
    EXPECT_FALSE(state.languageModel()->available()) << "the old explainer's report";
    state.languageModel()->applyAvailability(true, state.languageModel()->generation());
    EXPECT_TRUE(state.languageModel()->available());
}

} // namespace
