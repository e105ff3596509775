#include "app/SessionListModel.h"

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SavedSession& session = sessions_.at(index.row());
    switch (role) {
    case IdRole:
        return session.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case DisplayTitleRole:
        return session.displayTitle();
    case DateRole:
        return session.date;
    case LineCountRole:
        return int(session.lines.size());
    case TermCountRole:
        return int(session.terms.size());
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

void SessionListModel::setSessions(const QList<SavedSession>& sessions) {
    if (sessions == sessions_) {
        return;
    }
    const bool countDiffers = sessions.size() != sessions_.size();
    beginResetModel();
    sessions_ = sessions;
    endResetModel();
    if (countDiffers) {
        Q_EMIT countChanged();
    }
}

void SessionListModel::replace(int index, const SavedSession& session) {
    if (index < 0 || index >= count()) {
        return;
    }
    sessions_[index] = session;
    const QModelIndex changed = this->index(index);
    Q_EMIT dataChanged(changed, changed);
}
