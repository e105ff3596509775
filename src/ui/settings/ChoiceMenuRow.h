#pragma once

#include <QString>

#include <optional>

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
