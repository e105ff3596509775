#include "app/SessionListModel.h"

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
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
        return session.termCount();
    case SourceRole:
        return session.source;
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const {
    return {{IdRole, "sessionId"}, {DisplayTitleRole, "displayTitle"}, {DateRole, "date"},
            {LineCountRole, "lineCount"},  {TermCountRole, "termCount"},      {SourceRole, "source"}};
}

std::optional<int> SessionListModel::indexOf(const QUuid& id) const {
    for (int i = 0; i < count(); ++i) {
        if (sessions_.at(i).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

void SessionListModel::apply(const HistoryListChange& change) {
    if (change.isEmpty()) {
        return;
    }
    const qsizetype before = sessions_.size();
    // Neighbouring rows go and come in one step each: a first list of
    // thousands of sessions is one insertion.
    const auto& removed = change.removed;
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
    const auto& inserted = change.inserted;
    for (std::size_t k = 0; k < inserted.size();) {
        std::size_t end = k + 1;
        while (end < inserted.size() && inserted[end].first == inserted[end - 1].first + 1) {
            ++end;
        }
        const int first = inserted[k].first;
        beginInsertRows({}, first, first + int(end - k) - 1);
        QList<HistoryEntry> run;
        run.reserve(qsizetype(end - k));
        for (std::size_t i = k; i < end; ++i) {
            run.append(inserted[i].second);
        }
        sessions_.insert(first, run.size(), HistoryEntry{});
        std::move(run.begin(), run.end(), sessions_.begin() + first);
        endInsertRows();
        k = end;
    }
    for (const auto& [row, entry] : change.changed) {
        sessions_[row] = entry;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
    }
    if (sessions_.size() != before) {
        Q_EMIT countChanged();
    }
}

void SessionListModel::setSessions(const QList<HistoryEntry>& sessions) {
    apply(HistoryListChange::between(sessions_, sessions));
}

void SessionListModel::setLoading(bool loading) {
    if (loading != loading_) {
        loading_ = loading;
        Q_EMIT loadingChanged();
    }
}
