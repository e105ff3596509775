/*
 * Produces one menu entry per row in the same order, so positions in the menu match positions in
 * `rows`.
 */
#include "ui/settings/ChoiceMenuRow.h"

std::vector<MenuEntry> menuEntries(const std::vector<ChoiceMenuRow>& rows,
                                   const std::function<void(const QString&)>& select) {
    std::vector<MenuEntry> entries;
    entries.reserve(rows.size());
    for (const ChoiceMenuRow& row : rows) {
        if (row.isSeparator) {
            entries.push_back(MenuEntry::separator());
            continue;
        }
        MenuEntry entry{.title = row.title, .isChecked = row.isChecked, .isSeparator = false, .action = {}};
        entry.isCheckable = row.selects.has_value();
        if (row.selects) {
            // The action owns copies of `select` and the value, so it can run after `rows` is
            // gone.
            entry.action = [select, value = *row.selects] { select(value); };
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
