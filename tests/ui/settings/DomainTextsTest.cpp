/*
 * Checks the wording and the preset detail of the domain tab as plain functions: each call gets
 * the scene, terms or counts as arguments and returns text or a small struct, with no application
 * state or draft behind it. The detail supplies the numbers, such as how many pack terms are
 * missing, and the text functions turn them into labels, so some tests pass one result into the
 * other. The limits are tested on both sides: 22 characters for a summary, 14 chips for a folded
 * pack, six entries for the search box.
 */
#include "support/QtPrinters.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/PresetPackView.h"

#include <gtest/gtest.h>

namespace {

const ScenePrompt::Preset& preset(int i) {
    return ScenePrompt::presets().at(i);
}

TEST(SectionSummaries, SceneTextOnOneLineCutAfterTwentyTwoCharacters) {
    const struct {
        QString scene;
        QString summary;
    } cases[] = {
        {QStringLiteral(" \n "), QStringLiteral("未填写（可选）")},
        {QStringLiteral("一二三四五六七八九十一二三四五六七八九十AB"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十AB")},
        {QStringLiteral("一二三四五六七八九十一二三四五六七八九十ABC"),
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十AB…")},
        {QStringLiteral("\n会议\n背景\n"), QStringLiteral("会议 背景")},
        // A flag is one character, although it is four UTF-16 units.
        {QStringLiteral("一二三四五六七八九十一二三四五六七八九十A🇨🇳"),
         QStringLiteral("一二三四五六七八九十一二三四五六七八九十A🇨🇳")},
    };
    // The limit is 22 characters: twenty ideographs and AB fit exactly, and adding C cuts back to
    // 22 and appends the ellipsis. The flag row is also 22 characters, though it takes 25 UTF-16
    // units, so counting units would cut it. Outer line breaks are trimmed, inner ones become a
    // blank.
    for (const auto& c : cases) {
        EXPECT_EQ(DomainTexts::sceneSummary(c.scene), c.summary) << c.scene.toStdString();
    }
}

TEST(SectionSummaries, PresetsHeldByTheSceneText) {
    // A scene of blanks counts as empty, so the summary offers the number of presets instead of
    // calling it a custom scene.
    EXPECT_EQ(DomainTexts::presetSummary(QStringLiteral("  ")), QStringLiteral("16 套行业可选"));
    EXPECT_EQ(DomainTexts::presetSummary(QStringLiteral("自己写的场景")), QStringLiteral("已设自定义场景"));
    EXPECT_EQ(DomainTexts::presetSummary(preset(1).prompt), QStringLiteral("已启用：") + preset(1).name);
    // Stacked as 4, 0, 2. Preset 0 is named because it comes first in the table, and "+2" counts
    // the other two.
    const QString stacked = preset(4).prompt + QStringLiteral("\n") + preset(0).prompt + QStringLiteral("\n") +
                            preset(2).prompt;
    // Named in table order, not in the order they were stacked.
    EXPECT_EQ(DomainTexts::presetSummary(stacked), QStringLiteral("已启用：") + preset(0).name + QStringLiteral(" +2"));
}

TEST(SamplePack, FoldsAfterFourteenLines) {
    // Works on a copy of a real preset and swaps only its terms, so the shared table stays as it
    // is for the other tests.
    const auto packOf = [](int n) {
        ScenePrompt::Preset p = preset(0);
        p.sampleTerms.clear();
        for (int i = 0; i < n; ++i) {
            p.sampleTerms.append(QStringLiteral("T%1").arg(i));
        }
        return p;
    };
    // A pack of exactly 14 fits in the folded view, so there is nothing to unfold and no toggle.
    // The fifteenth line brings the toggle, not a fifteenth chip.
    const auto fourteen = PresetPackView::detail(packOf(14), {}, {}, false);
    EXPECT_EQ(fourteen.chips.size(), 14);
    EXPECT_FALSE(fourteen.showToggle);
    const auto fifteen = PresetPackView::detail(packOf(15), {}, {}, false);
    EXPECT_EQ(fifteen.chips.size(), 14);
    EXPECT_TRUE(fifteen.showToggle);
    // The number in brackets is what folding hides: 15 - 14 = 1, and 20 - 14 = 6 on the next line.
    EXPECT_EQ(DomainTexts::samplePackToggleLabel(false, 15), QStringLiteral("展开全部 15 词 (+1)"));
    EXPECT_EQ(DomainTexts::samplePackToggleLabel(false, 20), QStringLiteral("展开全部 20 词 (+6)"));
    EXPECT_EQ(DomainTexts::samplePackToggleLabel(true, 20), QStringLiteral("收起"));
    EXPECT_EQ(PresetPackView::detail(packOf(30), {}, {}, true).chips.size(), 30);
}

TEST(SamplePack, ChipsCountAndMarkTermsByTheirCanonicalOnly) {
    ScenePrompt::Preset p = preset(0);
    p.sampleTerms = {QStringLiteral("LiteLLM <= Light M"), QStringLiteral("vLLM"), QStringLiteral("vllm"),
                     QStringLiteral("# not a term"), QStringLiteral("Qwen")};
    // The draft names Qwen only as an alias: that does not count.
    const QStringList draft = {QStringLiteral("litellm"), QStringLiteral("VLLM"), QStringLiteral("千问 <= Qwen")};
    const PresetPackView::Detail d = PresetPackView::detail(p, {}, draft, false);
    // The total counts pack lines as they stand, including the repeated vllm and the line that
    // starts with "#".
    EXPECT_EQ(d.total, 5);
    EXPECT_EQ(d.collected, 3); // two pack lines name vLLM and count twice
    // 5 - 3 = 2: the "#" line and Qwen. The import label is built from this number.
    EXPECT_EQ(d.missing(), 2);
    EXPECT_EQ(DomainTexts::importPackLabel(d.missing()), QStringLiteral("全选导入（+2词）"));

    const PresetPackView::SampleChip& lite = d.chips[0];
    EXPECT_EQ(lite.term, QStringLiteral("LiteLLM"));
    EXPECT_TRUE(lite.added);
    EXPECT_TRUE(lite.hasAliases);
    EXPECT_EQ(lite.toolTip, QStringLiteral("已加入词库（LiteLLM（常见误识/同音：Light M）），点击移除"));
    // Chips keep the order of the pack's lines, so index 3 is the "#" line. It is shown as written
    // and is not marked as added.
    const PresetPackView::SampleChip& comment = d.chips[3];
    EXPECT_EQ(comment.term, QStringLiteral("# not a term"));
    EXPECT_FALSE(comment.added);
    EXPECT_EQ(comment.toolTip, QStringLiteral("点击加入词库：# not a term"));
    EXPECT_FALSE(d.chips[4].added);
}

TEST(SamplePack, SceneButtonsFollowTheDraftScene) {
    const ScenePrompt::Preset& p = preset(3);
    const struct {
        QString scene;
        bool apply;
        bool overlay;
    } cases[] = {
        {QString(), true, false},
        {QStringLiteral("\n") + p.prompt + QStringLiteral("  \n"), false, false},
        {p.prompt + QStringLiteral("\n另外一段"), true, false},
        {QStringLiteral("另外一段"), true, true},
    };
    // Apply is hidden only when the scene is this prompt alone, blanks around it ignored. Overlay
    // needs some text that does not hold the prompt yet: on an empty scene it would do the same as
    // apply, and in the third row the prompt is already there.
    for (const auto& c : cases) {
        const PresetPackView::Detail d = PresetPackView::detail(p, c.scene, {}, false);
        EXPECT_EQ(d.showApply, c.apply) << c.scene.toStdString();
        EXPECT_EQ(d.showOverlay, c.overlay) << c.scene.toStdString();
    }
}

TEST(TermListTexts, CountsEntriesAndQuotesTheQueryAsTyped) {
    EXPECT_EQ(DomainTexts::chipListToggleLabel(false, 0), QStringLiteral("展开查看/编辑已添加词条（0）"));
    EXPECT_EQ(DomainTexts::chipListToggleLabel(true, 0), QStringLiteral("收起已添加词条列表（0）"));
    // Five entries hide the box and six show it. A query, even a single blank, shows it for any
    // count, since otherwise the user could not clear the filter.
    EXPECT_FALSE(DomainTexts::searchBoxVisible(5, QString()));
    EXPECT_TRUE(DomainTexts::searchBoxVisible(6, QString()));
    EXPECT_TRUE(DomainTexts::searchBoxVisible(1, QStringLiteral(" ")));
    // The arguments are the entries in all, the entries that match, and the query. No entries
    // gives the hint for an empty list, entries without a match give the "not found" text, and one
    // match gives no placeholder at all.
    EXPECT_TRUE(DomainTexts::listPlaceholder(0, 0, QString())->startsWith(QStringLiteral("暂无自定义术语。")));
    EXPECT_EQ(DomainTexts::listPlaceholder(3, 0, QStringLiteral(" zz")), QStringLiteral("未找到匹配「 zz」的术语。"));
    EXPECT_EQ(DomainTexts::listPlaceholder(3, 1, QStringLiteral("a")), std::nullopt);
    const UserTerms::Entry chatgpt{QStringLiteral("ChatGPT"), {QStringLiteral("拆特 GPT"), QStringLiteral("缺特")}};
    // The caption joins the aliases with a bare slash to stay short; the tooltip below puts blanks
    // around it.
    EXPECT_EQ(DomainTexts::entryAliasCaption(chatgpt), QStringLiteral("← 拆特 GPT/缺特"));
    EXPECT_EQ(DomainTexts::entryToolTip(chatgpt),
              QStringLiteral("ChatGPT（常见误识/同音：拆特 GPT / 缺特）\n点击载入上方输入框编辑同音别名"));
}

} // namespace
