/*
 * Drives one settings draft through its public calls and checks what it then reports: scene text,
 * term lines, labels, banner and section states. Most tests call the fixture's open(), which seeds
 * the application state, hands its parts to a new draft and loads it, in that order, since loading
 * is what copies the stored scene and terms into the draft. Tests that need another order or a
 * fresh state for each row spell those steps out. The presets are read from the real table by
 * position, so expectations are built from its prompts, names and term counts, not from copied
 * text.
 */
#include "ui/settings/DomainDraft.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "DomainDraftParts.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

const ScenePrompt::Preset& preset(int i) {
    return ScenePrompt::presets().at(i);
}

// Gives n lines with distinct names, Term0 up to Term(n-1), so that none merge and the number of
// lines is also the number of entries.
QStringList numberedTerms(int n) {
    QStringList lines;
    for (int i = 0; i < n; ++i) {
        lines.append(QStringLiteral("Term%1").arg(i));
    }
    return lines;
}

// A domain tab's draft over a state seeded with a scene text and term lines.
class DomainDraftTest : public testing::Test {
protected:
    // Returns a reference to the fixture's own draft. A second call in the same test would replace
    // that draft and leave the first reference dangling.
    DomainDraft& open(const QString& scene = {}, const QStringList& terms = {}) {
        AppState& state = harness.make();
        state.domain()->assignScenePrompt(scene, AppStateTestAccess::key());
        state.domain()->assignUserTerms(terms, AppStateTestAccess::key());
        draft = std::make_unique<DomainDraft>();
        handParts(*draft, state);
        draft->loadInitialDraft();
        return *draft;
    }

    AppHarness harness;
    // Declared after the harness so that it is destroyed first, while the parts of the state it
    // was handed still exist.
    std::unique_ptr<DomainDraft> draft;
};

TEST_F(DomainDraftTest, LoadingOpensTheSectionsByWhatIsStored) {
    const struct {
        QString scene;
        int entries;
        bool presetsOpen;
        bool chipListOpen;
    } cases[] = {
        {QString(), 24, true, true},
        {QStringLiteral("会议"), 25, false, false},
    };
    // The rows sit on both sides of the limit: 24 entries still load with the chip list open, 25
    // load with it folded. An empty scene opens the presets, a filled one folds them.
    for (const auto& c : cases) {
        AppHarness h;
        AppState& state = h.make();
        state.domain()->assignScenePrompt(c.scene, AppStateTestAccess::key());
        state.domain()->assignUserTerms(numberedTerms(c.entries), AppStateTestAccess::key());
        DomainDraft d;
        handParts(d, state);
        // Both flags start opposite to what loading should leave, so the last two checks can only
        // pass if loading sets them itself.
        d.setPromptExpanded(true);
        d.setVocabularyExpanded(false);
        d.loadInitialDraft();
        EXPECT_EQ(d.presetsExpanded(), c.presetsOpen) << c.entries;
        EXPECT_EQ(d.chipListExpanded(), c.chipListOpen) << c.entries;
        EXPECT_FALSE(d.promptExpanded());
        EXPECT_TRUE(d.vocabularyExpanded());
    }
}

TEST_F(DomainDraftTest, LoadingSelectsTheFirstPresetTheSceneHolds) {
    // Preset 5 stands first in the text, yet preset 2 is selected: the search goes in table order.
    // The " +1" in the summary stands for the other one.
    DomainDraft& d = open(preset(5).prompt + QStringLiteral("\n") + preset(2).prompt);
    EXPECT_EQ(d.selectedPresetID(), preset(2).id);
    EXPECT_EQ(d.presetSummary(),
              QStringLiteral("已启用：") + preset(2).name + QStringLiteral(" +1"));
    EXPECT_TRUE(d.presetSummaryHighlighted());
}

TEST_F(DomainDraftTest, TheSaveButtonTellsWhetherTheDraftDiffersOrATermIsPending) {
    DomainDraft& d = open(QStringLiteral("scene"),
                          {QStringLiteral("Kubernetes"), QStringLiteral("LiteLLM <= Light M")});
    EXPECT_FALSE(d.hasUnsavedChanges());
    EXPECT_EQ(d.saveButtonLabel(), QStringLiteral("已同步生效"));
    EXPECT_FALSE(d.saveButtonEnabled());

    // A typed but uncommitted term is no difference in the draft, so the label stays at "synced",
    // but the button must be usable because saving would take the term in.
    d.setNewTermInput(QStringLiteral(" vLLM "));
    EXPECT_EQ(d.saveButtonLabel(), QStringLiteral("已同步生效"));
    EXPECT_TRUE(d.saveButtonEnabled());
    // Emptied again so that the checks below depend on the draft's lines and scene alone.
    d.setNewTermInput(QString());

    // Lines that normalise to the stored ones are no change; a scene with
    // blanks around it neither.
    d.setTerms({QStringLiteral("# note"), QStringLiteral("Kubernetes"),
                QStringLiteral("kubernetes"), QStringLiteral("LiteLLM<=Light M")});
    d.setSceneText(QStringLiteral("\n scene \n"));
    // The four lines come down to the stored two: the comment is dropped, the lower-case
    // kubernetes folds into Kubernetes, and the missing blanks around "<=" make no difference.
    EXPECT_FALSE(d.hasUnsavedChanges());
    d.setSceneText(QStringLiteral("scene 2"));
    EXPECT_TRUE(d.hasUnsavedChanges());
    EXPECT_EQ(d.saveButtonLabel(), QStringLiteral("保存并生效"));
}

TEST_F(DomainDraftTest, NothingIsSavedBeforeTheDraftIsLoaded) {
    AppState& state = harness.make();
    state.domain()->assignUserTerms({QStringLiteral("Kept")}, AppStateTestAccess::key());
    DomainDraft d;
    // The load is left out on purpose. The state holds one term while the draft's own list is
    // still empty, and that emptiness must not be taken for the user having cleared the list.
    handParts(d, state);
    d.setNewTermInput(QStringLiteral("pending"));
    d.saveDraft(true);
    // In a loaded draft a save takes the pending term in and empties the input. Here it stays
    // where it was typed, and no banner claims success.
    EXPECT_EQ(d.newTermInput(), QStringLiteral("pending"));
    EXPECT_TRUE(d.terms().isEmpty());
    EXPECT_TRUE(d.statusBanner().isEmpty());
}

TEST_F(DomainDraftTest, TheBannerAndTheSummaryCountEntriesNotLines) {
    DomainDraft& d = open();
    d.setTerms({QStringLiteral("GPT <= 鸡皮提"), QStringLiteral("gpt <= G P T"), QStringLiteral(""),
                QStringLiteral("# comment")});
    // Both GPT lines share one canonical when case is ignored, and the blank line and the comment
    // are not entries, so four lines count as one word.
    EXPECT_EQ(d.termsSummary(), QStringLiteral("共 1 词"));
    d.setNewTermInput(QStringLiteral("Claude"));
    // The pending input is committed before the count is made: one entry plus Claude gives the two
    // in the banner.
    d.saveDraft(true);
    EXPECT_TRUE(d.newTermInput().isEmpty());
    EXPECT_EQ(d.statusBanner(), QStringLiteral("已保存并同步生效（当前词库共 2 词）"));
}

TEST_F(DomainDraftTest, CardTapsFollowTheSceneOnlyWhileItIsEmptyOrOnePresetsPrompt) {
    DomainDraft& d = open();
    // The scene is empty, so the tap fills it. The next tap finds exactly one preset's prompt and
    // may replace it.
    d.selectPreset(preset(0).id);
    EXPECT_EQ(d.sceneText(), preset(0).prompt);
    d.selectPreset(preset(1).id);
    EXPECT_EQ(d.sceneText(), preset(1).prompt);
    d.overlayPresetScene(preset(2).id);
    EXPECT_EQ(d.statusBanner(),
              QStringLiteral("已叠加「") + preset(2).name + QStringLiteral("」场景"));
    const QString stacked = d.sceneText();
    // The scene now holds two prompts, which counts as the user's own composition. The tap moves
    // the selection but must not overwrite the text.
    d.selectPreset(preset(3).id);
    EXPECT_EQ(d.sceneText(), stacked);
    EXPECT_EQ(d.selectedPresetID(), preset(3).id);

    // One preset's prompt with blank lines around it still follows; one
    // character typed makes it the user's own text.
    d.setSceneText(QStringLiteral("\n\n") + preset(4).prompt + QStringLiteral("\n"));
    d.selectPreset(preset(5).id);
    EXPECT_EQ(d.sceneText(), preset(5).prompt);
    d.setSceneText(preset(5).prompt + QStringLiteral("x"));
    d.selectPreset(preset(6).id);
    EXPECT_EQ(d.sceneText(), preset(5).prompt + QStringLiteral("x"));
}

TEST_F(DomainDraftTest, ApplyingOrStackingAPresetTwiceChangesNothingMore) {
    DomainDraft& d = open(QStringLiteral("我的场景  \n"));
    // Trailing blanks and the line break are trimmed before stacking, so exactly one line break
    // separates the user's text from the prompt.
    d.overlayPresetScene(preset(0).id);
    EXPECT_EQ(d.sceneText(), QStringLiteral("我的场景\n") + preset(0).prompt);
    d.overlayPresetScene(preset(0).id);
    EXPECT_EQ(d.sceneText(), QStringLiteral("我的场景\n") + preset(0).prompt);

    // Applying replaces the whole scene, the user's own line and the stacked prompt included,
    // unlike overlaying, which keeps what is there.
    d.applyPresetScene(preset(1).id);
    d.applyPresetScene(preset(1).id);
    EXPECT_EQ(d.sceneText(), preset(1).prompt);
    EXPECT_EQ(d.statusBanner(),
              QStringLiteral("已切换为「") + preset(1).name + QStringLiteral("」场景提示词"));

    d.importPresetTerms(preset(1).id);
    const QStringList once = d.terms();
    EXPECT_EQ(d.statusBanner(),
              QStringLiteral("已从「") + preset(1).name + QStringLiteral("」导入 ") +
                  QString::number(preset(1).sampleTerms.size()) + QStringLiteral(" 个专业术语"));
    // Each pack entry is already in the list, so the banner reports 0 and the lines keep their
    // order and spelling.
    d.importPresetTerms(preset(1).id);
    EXPECT_EQ(d.terms(), once);
    EXPECT_EQ(d.statusBanner(),
              QStringLiteral("已从「") + preset(1).name + QStringLiteral("」导入 0 个专业术语"));
}

TEST_F(DomainDraftTest, PackActionsKeepTheUsersSpellingAndRemoveWholeEntries) {
    const ScenePrompt::Preset& ai = preset(0); // its first line maps aliases to LiteLLM
    DomainDraft& d = open({}, {QStringLiteral("litellm <= 我加的"), QStringLiteral("Kubernetes")});
    // No card has been tapped, so these checks rely on the first preset being the one shown by
    // default. Its LiteLLM counts as collected through the user's lower-case entry; Kubernetes is
    // not counted.
    QVariantMap detail = d.presetDetail();
    EXPECT_EQ(detail[QStringLiteral("countText")].toString(),
              QStringLiteral("已收 1/") + QString::number(ai.sampleTerms.size()));
    EXPECT_TRUE(detail[QStringLiteral("countHighlighted")].toBool());

    // The pack's LiteLLM only adds its aliases to the user's entry.
    d.importPresetTerms(ai);
    EXPECT_TRUE(d.terms().constFirst().startsWith(QStringLiteral("litellm <= 我加的, Light M")));
    // With n pack terms, LiteLLM merges into the user's entry and n-1 are new. Those n entries and
    // Kubernetes make n+1.
    EXPECT_EQ(d.entryCount(), ai.sampleTerms.size() + 1);
    // The map is a snapshot, so it has to be fetched again after each change to the draft.
    detail = d.presetDetail();
    EXPECT_FALSE(detail[QStringLiteral("canImport")].toBool());

    // Removal goes by canonical and takes the whole entry, so the alias the user had added to
    // litellm goes with it.
    d.removePresetTerms(ai);
    EXPECT_EQ(d.terms(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(d.statusBanner(),
              QStringLiteral("已从词库移除「") + ai.name + QStringLiteral("」词包"));
    detail = d.presetDetail();
    EXPECT_FALSE(detail[QStringLiteral("countHighlighted")].toBool());
    EXPECT_EQ(detail[QStringLiteral("importLabel")].toString(),
              QStringLiteral("全选导入（+") + QString::number(ai.sampleTerms.size()) +
                  QStringLiteral("词）"));
}

TEST_F(DomainDraftTest, TogglingASampleTermOnAndOffLeavesTheDraftNormalised) {
    const QString line = preset(0).sampleTerms.constFirst();
    DomainDraft& d = open({}, {QStringLiteral("Kubernetes")});
    d.setTerms({QStringLiteral("# mine"), QStringLiteral("Kubernetes"),
                QStringLiteral("kubernetes <= k8s")});
    // setTerms may hold raw lines; the toggle rewrites them. The comment goes, the two Kubernetes
    // lines become one that carries the alias k8s, and the sample line is appended.
    d.togglePresetTerm(line);
    EXPECT_EQ(d.terms(), (QStringList{QStringLiteral("Kubernetes <= k8s"), line}));
    // The second tap removes just the sample line. The merged form stays, and the raw lines do not
    // come back.
    d.togglePresetTerm(line);
    EXPECT_EQ(d.terms(), QStringList{QStringLiteral("Kubernetes <= k8s")});
}

TEST_F(DomainDraftTest, ACategoryFiltersTheGridButNotTheDetail) {
    DomainDraft& d = open();
    d.selectPreset(preset(0).id); // a tech preset
    d.selectCategory(int(ScenePrompt::Category::business));
    const QVariantList cards = d.presetCards();
    // An empty grid would let the loop below pass without checking a single card.
    ASSERT_FALSE(cards.isEmpty());
    for (const QVariant& card : cards) {
        EXPECT_FALSE(card.toMap()[QStringLiteral("selected")].toBool());
    }
    // The selected card is filtered out of the grid, but the selection and its detail stay on the
    // tech preset.
    EXPECT_EQ(d.presetDetail()[QStringLiteral("id")].toString(), preset(0).id);
    EXPECT_EQ(d.selectedPresetID(), preset(0).id);
}

TEST_F(DomainDraftTest, ClearingTheSceneIsOfferedForAnyText) {
    DomainDraft& d = open();
    EXPECT_FALSE(d.clearSceneVisible());
    d.setSceneText(QStringLiteral("   "));
    // The clear button looks at the raw text, so three blanks are enough to show it, while the
    // summary trims them and still says nothing is filled in.
    EXPECT_TRUE(d.clearSceneVisible());
    EXPECT_EQ(d.sceneSummary(), QStringLiteral("未填写（可选）"));
    d.clearDraftScene();
    EXPECT_EQ(d.sceneText(), QString());
}

TEST_F(DomainDraftTest, TheTermListAndItsSearch) {
    DomainDraft& d = open();
    EXPECT_FALSE(d.exportEnabled());
    EXPECT_FALSE(d.clearTermsVisible());
    EXPECT_FALSE(d.searchBoxVisible());
    EXPECT_TRUE(d.listPlaceholder().startsWith(QStringLiteral("暂无自定义术语")));

    // Six entries are the fewest that show the search box without a query.
    d.setTerms({QStringLiteral("ChatGPT <= 拆特 GPT"), QStringLiteral("LiteLLM"),
                QStringLiteral("Qwen"), QStringLiteral("vLLM"), QStringLiteral("SGLang"),
                QStringLiteral("Kubernetes")});
    EXPECT_TRUE(d.searchBoxVisible());
    // A query of blanks filters nothing, so all six entries stay visible.
    d.setTermSearchQuery(QStringLiteral("  "));
    EXPECT_EQ(d.visibleEntries().size(), 6);

    d.setTermSearchQuery(QStringLiteral("llm"));
    // Matching ignores case: "llm" finds LiteLLM and vLLM. SGLang does not contain it.
    ASSERT_EQ(d.visibleEntries().size(), 2);
    d.removeDraftTerm(QStringLiteral("litellm"));
    d.removeDraftTerm(QStringLiteral("vllm"));
    // Five entries left, but the typed query keeps the box.
    EXPECT_EQ(d.termSearchQuery(), QStringLiteral("llm"));
    EXPECT_TRUE(d.searchBoxVisible());
    EXPECT_EQ(d.listPlaceholder(), QStringLiteral("未找到匹配「llm」的术语。"));

    // The entry is looked up in the whole list, not in the filtered one: the query "llm" is still
    // set and does not match Qwen. The input gets the stored spelling, not the lower-case key.
    d.loadEntryIntoInputs(QStringLiteral("qwen"));
    EXPECT_EQ(d.newTermInput(), QStringLiteral("Qwen"));
    EXPECT_EQ(d.newAliasInput(), QString());
    d.loadEntryIntoInputs(QStringLiteral("chatgpt"));
    EXPECT_EQ(d.newAliasInput(), QStringLiteral("拆特 GPT"));

    d.clearDraftTerms();
    EXPECT_TRUE(d.terms().isEmpty());
}

} // namespace

TEST(PresetGrid, UsesTheWidthItIsGiven) {
    // Columns: two at least, more while each card keeps its width.
    const std::tuple<double, double, int> columns[] = {
        {560, 220, 2}, {300, 220, 2}, {0, 220, 2}, {684, 220, 3}, {1650, 220, 7}, {1650, 0, 2},
    };
    // At a card width of 220, a width of 684 holds three cards and 1650 holds seven. A width of
    // 300 holds only one and is raised to two, and a card width of 0, which cannot be divided by,
    // also gives two.
    for (const auto& [width, card, expected] : columns) {
        EXPECT_EQ(DomainDraft::presetColumns(width, card), expected) << width << " " << card;
    }
}
