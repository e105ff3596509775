#pragma once

#include "ui/components/MenuEntry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One row of a chooser's menu as the tabs' rules build it: a title with an
// optional check mark, or a separator, and the value that choosing it
// selects (none for a row that does nothing). The views turn the rows into
// menu entries whose action selects that value.
struct ChoiceMenuRow {
    QString title{};
    bool isChecked = false;
    bool isSeparator = false;
    std::optional<QString> selects{};

    bool operator==(const ChoiceMenuRow&) const = default;

    static ChoiceMenuRow separator() { return {QString(), false, true, std::nullopt}; }
};

// The menu's entries for the rows: choosing a row hands its value to
// `select`; a row that selects nothing gets no action.
std::vector<MenuEntry> menuEntries(const std::vector<ChoiceMenuRow>& rows,
                                   const std::function<void(const QString&)>& select);
