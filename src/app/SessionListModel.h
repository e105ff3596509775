#pragma once

#include "data/SavedSession.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The saved sessions of the history, newest first.
class SessionListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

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

    const QList<SavedSession>& sessions() const { return sessions_; }
    int count() const { return int(sessions_.size()); }
    const SavedSession& at(int index) const { return sessions_.at(index); }
    std::optional<int> indexOf(const QUuid& id) const;

    void setSessions(const QList<SavedSession>& sessions);
    void replace(int index, const SavedSession& session);

Q_SIGNALS:
    void countChanged();

private:
    QList<SavedSession> sessions_;
};
