#include "ui/panel/HistoryFilterModel.h"

#include "app/SessionListModel.h"
#include "ui/panel/HistoryBrowserRules.h"

HistoryFilterModel::HistoryFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &HistoryFilterModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &HistoryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &HistoryFilterModel::countChanged);
}

SessionListModel* HistoryFilterModel::sessions() const {
    return qobject_cast<SessionListModel*>(sourceModel());
}

void HistoryFilterModel::setSessions(SessionListModel* sessions) {
    if (sessions == sourceModel()) {
        return;
    }
    setSourceModel(sessions);
    Q_EMIT sessionsChanged();
}

void HistoryFilterModel::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    Q_EMIT queryChanged();
    const QString normalized = HistoryBrowserRules::normalizedQuery(query);
    if (normalized != normalized_) {
        normalized_ = normalized;
        invalidateFilter();
    }
}

bool HistoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const SessionListModel* list = sessions();
    if (!list || sourceParent.isValid() || sourceRow < 0 || sourceRow >= list->count()) {
        return false;
    }
    return HistoryBrowserRules::sessionMatchesQuery(list->at(sourceRow), normalized_);
}

QVariant HistoryFilterModel::data(const QModelIndex& index, int role) const {
    if (role != CountTextRole && role != DateLineRole) {
        return QSortFilterProxyModel::data(index, role);
    }
    const SessionListModel* list = sessions();
    if (!list || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SavedSession& session = list->at(mapToSource(index).row());
    if (role == CountTextRole) {
        return HistoryBrowserRules::countText(int(session.lines.size()), int(session.terms.size()));
    }
    return HistoryBrowserRules::dateLine(session.date, session.source);
}

QHash<int, QByteArray> HistoryFilterModel::roleNames() const {
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(CountTextRole, "countText");
    names.insert(DateLineRole, "dateLine");
    return names;
}
