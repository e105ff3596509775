// What a change of the term list or the scene reaches, whichever way it
// comes: the lines on screen (a retrospective pass over those that seem to
// name a new term) and the explainer's next request.
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"

#include "app/CompiledUserTerms.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "llm/VirtualTime.h"

#include <QScopeGuard>

#include <functional>

namespace {

const QString misheard = QStringLiteral("部署到Kubernetis集群");
const QString kubernetes = QStringLiteral("Kubernetes");
const QString scene = QStringLiteral("云原生评审");

struct TermChange {
    const char* name;
    std::function<void(AppState&)> apply;
    // What the explainer's next request carries.
    QStringList explainerTerms;
    QString explainerScene;
    bool startsPass;
};

const TermChange changes[] = {
    {"terms file reloaded",
     [](AppState& state) {
         ASSERT_TRUE(UserTerms::save({kubernetes}));
         ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
     },
     {kubernetes},
     {},
     true},
    {"scene file reloaded",
     [](AppState& state) {
         ASSERT_TRUE(ScenePrompt::save(scene));
         ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
     },
     {},
     scene,
     false},
    {"domain saved",
     [](AppState& state) { state.domain()->save(scene, {kubernetes}); },
     {kubernetes},
     scene,
     true},
    {"term added",
     [](AppState& state) { state.domain()->addTerm(kubernetes); },
     {kubernetes},
     {},
     true},
    {"suggestion accepted",
     [](AppState& state) {
         AppStateTestAccess::setPendingTermSuggestion(
             state, TermCorrectionSuggestion{.wrongTerm = QStringLiteral("酷伯"),
                                             .correctedTerm = kubernetes});
         state.editing()->acceptTermSuggestion();
     },
     {QStringLiteral("Kubernetes <= 酷伯")},
     {},
     true},
    // The state already holds what the files say: a reload is no change.
    {"files unchanged",
     [](AppState& state) {
         state.domain()->assignUserTerms({kubernetes}, AppStateTestAccess::key());
         state.domain()->assignScenePrompt(scene, AppStateTestAccess::key());
         ASSERT_TRUE(UserTerms::save({kubernetes}));
         ASSERT_TRUE(ScenePrompt::save(scene));
         ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
         ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
     },
     {},
     {},
     false},
};

void PrintTo(const TermChange& change, std::ostream* out) {
    *out << change.name;
}

class TermChangeTest : public IntakeFixture, public ::testing::WithParamInterface<TermChange> {
protected:
    void SetUp() override {
        IntakeFixture::SetUp();
        harness.llm->onCorrect = [](const ScriptedLLMClient::Call& call) {
            return ScriptedLLMClient::Reply(
                QString(call.text).replace(QStringLiteral("Kubernetis"), kubernetes));
        };
        explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr, time.timing());
        AppStateTestAccess::setExplainer(state, explainer);
        explainer->start();
        ASSERT_TRUE(time.waitAsleep());
    }

    void TearDown() override {
        // The loop is joined while its clock still exists.
        AppStateTestAccess::setExplainer(state, nullptr);
        explainer.reset();
        IntakeFixture::TearDown();
    }

    VirtualTime time;
    std::shared_ptr<TermExplainer> explainer;
};

TEST_P(TermChangeTest, ReachesTheLinesOnScreenAndTheExplainer) {
    const TermChange& change = GetParam();
    const TranscriptLine mention = seed(misheard);
    change.apply(state);

    if (change.startsPass) {
        ASSERT_TRUE(waitUntil(
            [&] { return state.retro()->task() && state.retro()->task()->isFinished(); }));
        EXPECT_EQ(correctionsAsked(), QStringList{misheard});
        EXPECT_EQ(line(mention.id).text, QStringLiteral("部署到Kubernetes集群"));
    } else {
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(state.retro()->task(), nullptr);
        EXPECT_TRUE(correctionsAsked().isEmpty());
        EXPECT_EQ(line(mention.id).text, misheard);
    }

    explainer->feed(QStringLiteral("下一句话"));
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    ASSERT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
    const ScriptedLLMClient::Call request = harness.llm->calls().back();
    EXPECT_EQ(request.operation, QStringLiteral("extract"));
    EXPECT_EQ(request.terms, change.explainerTerms);
    EXPECT_EQ(request.scene, change.explainerScene);
}

// A list of thousands of lines: the explainer's request carries what the
// text names, not the list (a million lines made every request 24 MB).
TEST_F(IntakeFixture, TheExplainerAsksWithTheTermsTheTextNamesOfALongList) {
    VirtualTime time;
    auto explainer = std::make_shared<TermExplainer>(harness.llm, nullptr, nullptr, time.timing());
    AppStateTestAccess::setExplainer(state, explainer);
    // The recogniser learns the list's terms in the same step as the
    // explainer: its hotwords tell when that step has run.
    const auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    const auto joined = qScopeGuard([&] {
        AppStateTestAccess::setExplainer(state, nullptr);
        AppStateTestAccess::setEngine(state, nullptr);
    });
    explainer->start();
    ASSERT_TRUE(time.waitAsleep());
    QStringList list;
    for (int i = 0; i < 5000; ++i) {
        list.append(QStringLiteral("Term%1 <= 术语%1号").arg(i));
    }
    list.append(kubernetes);
    state.domain()->save(QString(), list);
    // A long list compiles on the worker; the explainer follows once it has,
    // on the main thread's next turns.
    ASSERT_TRUE(waitUntil([&] { return engine->hotwords().contains(QStringLiteral("Term7")); }));

    explainer->feed(QStringLiteral("我们把术语7号部署到Kubernetis上"));
    ASSERT_TRUE(time.advance(std::chrono::seconds(3)));
    ASSERT_EQ(harness.llm->callCount(QStringLiteral("extract")), 1);
    EXPECT_EQ(harness.llm->calls().back().terms,
              (QStringList{QStringLiteral("Term7 <= 术语7号"), kubernetes}));
}

INSTANTIATE_TEST_SUITE_P(EveryWay, TermChangeTest, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<TermChange>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace
