#pragma once

#include <QString>

#include <vector>

// The rows of a transcript row's context menu, built each time it opens. A
// line waiting for its correction offers only to copy what it shows now.
namespace TranscriptRowMenu {

enum class Action { None, Edit, Revert, Copy, Delete };

struct Entry {
    QString title{};
    QString icon{}; // a name of the icon table; empty for none
    bool isEnabled = true;
    bool isSeparator = false;
    Action action = Action::None;

    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(bool canEdit, bool isUserEdited);

} // namespace TranscriptRowMenu
