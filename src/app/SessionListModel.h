#pragma once

#include "data/HistoryEntry.h"
#include "data/HistoryListChange.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The saved sessions of the history as the list shows them, newest first,
// without their lines: the one copy of the list the program holds. Changes
// arrive from the history index row by row (HistoryListChange), so a view of
// thousands of sessions redraws only what changed. `loading` holds until the
// first complete list has arrived.
class SessionListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayTitleRole,
        DateRole,
        LineCountRole,
        TermCountRole,
        SourceRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QHash<int, QByteArray> roles();

    const QList<HistoryEntry>& sessions() const { return sessions_; }
    int count() const { return int(sessions_.size()); }
    const HistoryEntry& at(int index) const { return sessions_.at(index); }
    std::optional<int> indexOf(const QUuid& id) const;
    bool loading() const { return loading_; }
    // The index the keys come from (HistoryListChange::generation); 0 when
    // not told.
    quint64 generation() const { return generation_; }

    // Removes, rewrites and inserts rows as the index says, keeping the
    // history's order (listsBefore).
    void apply(const HistoryListChange& change);
    // Replaces the list (in the history's order).
    void setSessions(const QList<HistoryEntry>& sessions);
    void setLoading(bool loading);

Q_SIGNALS:
    void countChanged();
    void loadingChanged();

private:
    // The row of the entry of that date and file name; -1 for none.
    int rowOf(const HistoryEntry& place) const;

    QList<HistoryEntry> sessions_;
    bool loading_ = true;
    quint64 generation_ = 0;
};
