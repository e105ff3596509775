#pragma once

#include "data/HistoryEntry.h"

#include <QList>

#include <utility>
#include <vector>

// What turns one history list into another, row by row, so that a view of
// thousands of sessions updates only the rows that changed. Rows are the
// same session file when their file names agree and they still sort alike
// (same date); anything else is a removal and an insertion.
//
// Applied in this order it gives the new list: the removed rows, by their
// place in the old list, last first; the inserted rows, by their place in
// the new list, first first; then the changed rows, by their place in the
// new list.
struct HistoryListChange {
    std::vector<int> removed;
    std::vector<std::pair<int, HistoryEntry>> inserted;
    std::vector<std::pair<int, HistoryEntry>> changed;

    bool isEmpty() const { return removed.empty() && inserted.empty() && changed.empty(); }

    // Both lists in the history's order (listsBefore), file names unique.
    static HistoryListChange between(const QList<HistoryEntry>& before,
                                     const QList<HistoryEntry>& after);
    // Applies the change to a copy of the list it was worked out from.
    void applyTo(QList<HistoryEntry>& list) const;
};
