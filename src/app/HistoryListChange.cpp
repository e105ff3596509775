/*
 * Works out which rows differ between two history lists and replays that difference on a list.
 * Removals are numbered by the old list, insertions and changes by the new one, so the steps in
 * applyTo cannot be reordered.
 */
#include "app/HistoryListChange.h"

#include <QHash>

HistoryListChange HistoryListChange::between(const QList<HistoryEntry>& before,
                                             const QList<HistoryEntry>& after) {
    // The index hands out the same list again when no file changed.
    if (before.isSharedWith(after)) {
        return {};
    }
    QHash<QString, int> oldRow;
    oldRow.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        oldRow.insert(before.at(i).fileName, i);
    }
    std::vector<bool> keptOld(std::size_t(before.size()), false);
    std::vector<bool> keptNew(std::size_t(after.size()), false);
    HistoryListChange change;
    for (int j = 0; j < after.size(); ++j) {
        const HistoryEntry& entry = after.at(j);
        const int i = oldRow.value(entry.fileName, -1);
        // With another date the row may sort elsewhere, so both flags stay false and it becomes a
        // removal plus an insertion.
        if (i < 0 || before.at(i).date != entry.date) {
            continue;
        }
        keptOld[std::size_t(i)] = true;
        keptNew[std::size_t(j)] = true;
        if (!(before.at(i) == entry)) {
            change.changed.emplace_back(j, entry);
        }
    }
    // Walking down keeps the smaller row numbers valid while removing. From A B C D to B X D, rows
    // 2 and 0 go, then X enters at 1.
    for (int i = int(before.size()) - 1; i >= 0; --i) {
        if (!keptOld[std::size_t(i)]) {
            change.removed.push_back(i);
        }
    }
    for (int j = 0; j < after.size(); ++j) {
        if (!keptNew[std::size_t(j)]) {
            change.inserted.emplace_back(j, after.at(j));
        }
    }
    return change;
}

void HistoryListChange::applyTo(QList<HistoryEntry>& list) const {
    for (const int row : removed) {
        list.removeAt(row);
    }
    for (const auto& [row, entry] : inserted) {
        list.insert(row, entry);
    }
    for (const auto& [row, entry] : changed) {
        list[row] = entry;
    }
}
