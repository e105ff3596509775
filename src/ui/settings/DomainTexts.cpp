/*
 * Builds the wording shown in the domain tab and decides which wording applies, when the save
 * button is usable and when the search box is visible. Nothing is stored here: callers pass in
 * counts, texts, presets or entries and get back a new string, a flag or no text. The counting is
 * done by the caller; an import, for example, compares the entry count before and after and hands
 * over the difference. Which presets a scene text holds is asked of ScenePrompt on each call, so
 * the summary follows the text and not the selected card.
 */
#include "ui/settings/DomainTexts.h"

#include "data/TextGraphemes.h"

namespace DomainTexts {

namespace {

QString number(qsizetype n) {
    return QString::number(n);
}

} // namespace

QString saveButtonLabel(bool hasUnsavedChanges) {
    return hasUnsavedChanges ? QStringLiteral("保存并生效") : QStringLiteral("已同步生效");
}

bool saveButtonEnabled(bool hasUnsavedChanges, const QString& newTermInput) {
    // Blank input is trimmed away, so spaces alone do not enable the button.
    return hasUnsavedChanges || !newTermInput.trimmed().isEmpty();
}

QString savedBanner(qsizetype entryCount) {
    return QStringLiteral("已保存并同步生效（当前词库共 ") + number(entryCount) + QStringLiteral(" 词）");
}

QString sceneConflictNotice() {
    return QStringLiteral("场景背景描述在设置窗口打开期间也在别处被修改：已保留设置窗口中的版本，"
                          "另一处的修改未被采用。");
}

// Zero, one and several active presets each have their own wording. With three active, the first
// one's name is followed by " +2"; with none, the text decides between the invitation to choose
// and the custom scene.
QString presetSummary(const QString& sceneText) {
    const QList<ScenePrompt::Preset> active = ScenePrompt::activePresets(sceneText);
    if (active.size() == 1) {
        return QStringLiteral("已启用：") + active.constFirst().name;
    }
    if (active.size() >= 2) {
        return QStringLiteral("已启用：") + active.constFirst().name + QStringLiteral(" +") +
               number(active.size() - 1);
    }
    // Fixed wording, whatever the table holds.
    return sceneText.trimmed().isEmpty() ? QStringLiteral("16 套行业可选") : QStringLiteral("已设自定义场景");
}

QString sceneSummary(const QString& sceneText) {
    // Trimming comes before the line breaks are replaced, so breaks at either end vanish instead
    // of becoming spaces. Inner breaks become one space each, which leaves two spaces for an empty
    // line.
    QString text = sceneText.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.isEmpty()) {
        return QStringLiteral("未填写（可选）");
    }
    // The count and the cut both go through TextGraphemes, so they measure in the same unit;
    // QString's own length and left() work in UTF-16 units and could split a character. A text of
    // exactly 22 is shown whole, one of 23 as its first 22 and an ellipsis.
    constexpr qsizetype shown = 22;
    if (TextGraphemes::count(text) > shown) {
        return TextGraphemes::left(text, shown) + QStringLiteral("…");
    }
    return text;
}

QString termsSummary(qsizetype entryCount) {
    return QStringLiteral("共 ") + number(entryCount) + QStringLiteral(" 词");
}

QString presetCardCaption(const ScenePrompt::Preset& preset) {
    return preset.subtitle + QStringLiteral(" · ") + number(preset.sampleTerms.size()) + QStringLiteral(" 词");
}

QString presetDetailTitle(const ScenePrompt::Preset& preset) {
    return QStringLiteral("「") + preset.name + QStringLiteral("」精选词包");
}

QString collectedCount(qsizetype collected, qsizetype total) {
    return QStringLiteral("已收 ") + number(collected) + QLatin1Char('/') + number(total);
}

QString importPackLabel(qsizetype missing) {
    return QStringLiteral("全选导入（+") + number(missing) + QStringLiteral("词）");
}

QString samplePackToggleLabel(bool showAll, qsizetype total) {
    if (showAll) {
        return QStringLiteral("收起");
    }
    // The number in brackets is what the folded view hides: a pack of 30 gives +16, with 14 chips
    // shown. It is meaningful only for a total above 14, as a smaller one would make it negative.
    return QStringLiteral("展开全部 ") + number(total) + QStringLiteral(" 词 (+") +
           number(total - sampleChipsShownFolded) + QLatin1Char(')');
}

QString sampleChipToolTip(bool added, const QString& hint) {
    if (added) {
        return QStringLiteral("已加入词库（") + hint + QStringLiteral("），点击移除");
    }
    return QStringLiteral("点击加入词库：") + hint;
}

QString sceneSwitchedBanner(const ScenePrompt::Preset& preset) {
    return QStringLiteral("已切换为「") + preset.name + QStringLiteral("」场景提示词");
}

QString sceneStackedBanner(const ScenePrompt::Preset& preset) {
    return QStringLiteral("已叠加「") + preset.name + QStringLiteral("」场景");
}

QString packImportedBanner(const ScenePrompt::Preset& preset, qsizetype added) {
    // A negative difference is shown as 0. The type is spelled out because std::max cannot deduce
    // one type from a qsizetype and an int literal.
    return QStringLiteral("已从「") + preset.name + QStringLiteral("」导入 ") + number(std::max<qsizetype>(added, 0)) +
           QStringLiteral(" 个专业术语");
}

QString packRemovedBanner(const ScenePrompt::Preset& preset) {
    return QStringLiteral("已从词库移除「") + preset.name + QStringLiteral("」词包");
}

QString chipListToggleLabel(bool expanded, qsizetype entryCount) {
    return (expanded ? QStringLiteral("收起已添加词条列表（") : QStringLiteral("展开查看/编辑已添加词条（")) +
           number(entryCount) + QStringLiteral("）");
}

bool searchBoxVisible(qsizetype entryCount, const QString& typedQuery) {
    // Six entries are the fewest that show the box by themselves. The query is not trimmed, so
    // even a single space keeps the box open.
    return entryCount > 5 || !typedQuery.isEmpty();
}

std::optional<QString> listPlaceholder(qsizetype entryCount, qsizetype visibleCount, const QString& typedQuery) {
    // This has to be asked first: an empty list has no visible entries either, and would otherwise
    // be reported as a search without a match.
    if (entryCount == 0) {
        return QStringLiteral("暂无自定义术语。可展开上方「行业场景模板」一键导入词包、导入 .txt/.csv 文件，"
                              "或在主面板术语卡片右上角点「+ 词库」积累。");
    }
    if (visibleCount == 0) {
        return QStringLiteral("未找到匹配「") + typedQuery + QStringLiteral("」的术语。");
    }
    return std::nullopt;
}

QString entryAliasCaption(const UserTerms::Entry& entry) {
    if (entry.aliases.isEmpty()) {
        return {};
    }
    return QStringLiteral("← ") + entry.aliases.join(QLatin1Char('/'));
}

QString entryToolTip(const UserTerms::Entry& entry) {
    return UserTerms::hintLabel(entry) + QStringLiteral("\n点击载入上方输入框编辑同音别名");
}

QString importedBanner(qsizetype added, qsizetype total) {
    // Only the number of added entries is held at 0 or above; the total is shown as passed in.
    return QStringLiteral("已成功导入并合并词表（新增 ") + number(std::max<qsizetype>(added, 0)) +
           QStringLiteral(" 词，共 ") + number(total) + QStringLiteral(" 词）");
}

QString importFoundNothingBanner() {
    return QStringLiteral("所选文件中未解析到有效术语");
}

QString exportedBanner(const QString& fileName) {
    return QStringLiteral("词表已导出至 ") + fileName;
}

QString exportFailedBanner(const QString& reason) {
    return QStringLiteral("导出失败：") + reason;
}

} // namespace DomainTexts
