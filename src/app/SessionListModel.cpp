/*
 * Keeps the session list in listsBefore order and turns each batch of changes into the row signals
 * that views follow. Changes go through apply(): an optional clearing first, then removals,
 * updates in place and insertions. rowOf() and the insertion step find places by binary search, so
 * both depend on that order being kept between steps.
 */
#include "app/SessionListModel.h"

#include <algorithm>
#include <functional>

int SessionListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    // Turns away an index that is invalid or past the last row, so at() below gets a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const HistoryEntry& session = sessions_.at(index.row());
    switch (role) {
    case IdRole:
        return session.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case DisplayTitleRole:
        return session.displayTitle;
    case DateRole:
        return session.date;
    case LineCountRole:
        return session.lineCount;
    case TermCountRole:
        return session.termCount;
    case SourceRole:
        return session.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
    return roles();
}

QHash<int, QByteArray> SessionListModel::roles() {
    return {{IdRole, "sessionId"},        {DisplayTitleRole, "displayTitle"},
            {DateRole, "date"},           {LineCountRole, "lineCount"},
            {TermCountRole, "termCount"}, {SourceRole, "source"}};
}

// Checks row after row, since the list is not ordered by id.
std::optional<int> SessionListModel::indexOf(const QUuid& id) const {
    for (int i = 0; i < count(); ++i) {
        if (sessions_.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

// The search gives the first row that does not list before `place`, which may be another entry;
// date and file name must both match, else -1.
int SessionListModel::rowOf(const HistoryEntry& place) const {
    const auto it = std::lower_bound(sessions_.begin(), sessions_.end(), place, listsBefore);
    if (it == sessions_.end() || it->date != place.date || it->fileName != place.fileName) {
        return -1;
    }
    return int(it - sessions_.begin());
}

void SessionListModel::apply(const HistoryListChange& change) {
    const qsizetype before = sessions_.size();
    // Without a reset, a generation of 0 leaves the stored one as it is.
    if (change.reset || change.generation != 0) {
        generation_ = change.generation;
    }
    if (change.reset && !sessions_.isEmpty()) {
        beginResetModel();
        sessions_.clear();
        endResetModel();
    }
    std::vector<int> removed;
    for (const HistoryEntry& gone : change.removed) {
        const int row = rowOf(gone);
        // A row at the same place but with another key stays.
        if (row >= 0 && sessions_.at(row).key == gone.key) {
            removed.push_back(row);
        }
    }
    // Highest row first, so a removal never shifts the rows still to go. Rows 7, 6, 5 and 2 go as
    // 5 to 7, then 2.
    std::sort(removed.begin(), removed.end(), std::greater<>());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    // Neighbouring rows go in one step each.
    for (std::size_t k = 0; k < removed.size();) {
        std::size_t end = k + 1;
        while (end < removed.size() && removed[end] == removed[end - 1] - 1) {
            ++end;
        }
        const int first = removed[end - 1];
        const int last = removed[k];
        beginRemoveRows({}, first, last);
        sessions_.remove(first, last - first + 1);
        endRemoveRows();
        k = end;
    }

    std::vector<HistoryEntry> inserted;
    for (const HistoryEntry& entry : change.upserted) {
        // Date and file name are unchanged here, so the entry can be replaced where it stands
        // without breaking the order.
        if (const int row = rowOf(entry); row >= 0) {
            sessions_[row] = entry;
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed);
        } else {
            inserted.push_back(entry);
        }
    }
    std::sort(inserted.begin(), inserted.end(), listsBefore);
    // Entries that go between the same two rows go in one step: a first
    // list of thousands of sessions is one insertion.
    for (std::size_t i = 0; i < inserted.size();) {
        // Searched again for each group, as earlier insertions move the rows. With A and D listed,
        // B, C and E go in as B and C at row 1, then E at row 4.
        const int at =
            int(std::lower_bound(sessions_.begin(), sessions_.end(), inserted[i], listsBefore) -
                sessions_.begin());
        std::size_t end = i + 1;
        while (end < inserted.size() &&
               (at == sessions_.size() || listsBefore(inserted[end], sessions_.at(at)))) {
            ++end;
        }
        beginInsertRows({}, at, at + int(end - i) - 1);
        // Opens the gap with blank entries, filled before the insertion is announced as done.
        sessions_.insert(at, qsizetype(end - i), HistoryEntry{});
        std::move(inserted.begin() + qsizetype(i), inserted.begin() + qsizetype(end),
                  sessions_.begin() + at);
        endInsertRows();
        i = end;
    }
    // At most one signal for the whole batch, after the last row change.
    if (sessions_.size() != before) {
        Q_EMIT countChanged();
    }
}

void SessionListModel::setSessions(const QList<HistoryEntry>& sessions) {
    // The given order does not matter: apply() sorts what it inserts.
    apply({.reset = true, .upserted = {sessions.begin(), sessions.end()}});
}

void SessionListModel::setLoading(bool loading) {
    if (loading != loading_) {
        loading_ = loading;
        Q_EMIT loadingChanged();
    }
}
