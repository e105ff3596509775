/*
 * Builds the row's context menu as a flat list whose order is the display order. Each entry names
 * an action for the caller to perform; nothing here changes the line.
 */
#include "ui/panel/TranscriptRowMenu.h"

namespace TranscriptRowMenu {

std::vector<Entry> entries(bool canEdit, bool isUserEdited) {
    if (!canEdit) {
        // The notice keeps Action::None and is disabled, so it explains the missing edit entries
        // without being selectable.
        return {
            {.title = QStringLiteral("AI 修正确认中，定稿后可修改"), .isEnabled = false},
            {.title = QStringLiteral("复制当前文本"), .icon = QStringLiteral("doc.on.doc"), .action = Action::Copy},
        };
    }
    std::vector<Entry> rows{{.title = QStringLiteral("编辑此句"), .icon = QStringLiteral("pencil"), .action = Action::Edit}};
    if (isUserEdited) {
        rows.push_back({.title = QStringLiteral("恢复原始转写"),
                        .icon = QStringLiteral("arrow.uturn.backward"),
                        .action = Action::Revert});
    }
    rows.push_back({.title = QStringLiteral("复制此句"), .icon = QStringLiteral("doc.on.doc"), .action = Action::Copy});
    // Title and action stay at their defaults; the separator sets deletion apart.
    rows.push_back({.isSeparator = true});
    rows.push_back(
        {.title = QStringLiteral("删除此句（可撤销）"), .icon = QStringLiteral("trash"), .action = Action::Delete});
    return rows;
}

} // namespace TranscriptRowMenu
