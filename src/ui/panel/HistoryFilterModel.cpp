#include "ui/panel/HistoryFilterModel.h"

#include "ui/panel/HistoryBrowserRules.h"

namespace {

constexpr int refilterAfterMs = 30;

} // namespace

HistoryFilterModel::HistoryFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &HistoryFilterModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &HistoryFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &HistoryFilterModel::countChanged);

    refilter_.setSingleShot(true);
    refilter_.setInterval(refilterAfterMs);
    connect(&refilter_, &QTimer::timeout, this, &HistoryFilterModel::refilterNow);
    connect(&search_, &HistorySearch::matched, this, &HistoryFilterModel::takeMatches);
    connect(&search_, &HistorySearch::runningChanged, this, [this] {
        // The last matches show before the search says it has ended, so a
        // view never shows "no match" for a list about to grow.
        if (!search_.running() && refilter_.isActive()) {
            refilter_.stop();
            refilterNow();
        }
        Q_EMIT searchingChanged();
    });
}

SessionListModel* HistoryFilterModel::sessions() const {
    return qobject_cast<SessionListModel*>(sourceModel());
}

void HistoryFilterModel::setSessions(SessionListModel* sessions) {
    if (sessions == sourceModel()) {
        return;
    }
    for (const auto& connection : sourceConnections_) {
        disconnect(connection);
    }
    sourceConnections_.clear();
    setSourceModel(sessions);
    if (sessions) {
        // Sessions the list gains (or that were rewritten) are searched too.
        sourceConnections_ = {
            connect(sessions, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { searchLines(first, last); }),
            connect(sessions, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                        const SessionListModel* list = this->sessions();
                        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                            lineMatches_.remove(list->at(row).fileName);
                        }
                        refilter_.start();
                        searchLines(topLeft.row(), bottomRight.row());
                    }),
            connect(sessions, &QAbstractItemModel::modelReset, this,
                    &HistoryFilterModel::restartSearch),
        };
    }
    restartSearch();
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
        restartSearch();
    }
}

void HistoryFilterModel::restartSearch() {
    search_.stop();
    lineMatches_.clear();
    refilter_.stop();
    // Titles and term names at once; lines as they are found.
    invalidateFilter();
    if (const SessionListModel* list = sessions()) {
        searchLines(0, list->count() - 1);
    }
}

void HistoryFilterModel::searchLines(int first, int last) {
    const SessionListModel* list = sessions();
    if (!list || normalized_.isEmpty() || first > last) {
        return;
    }
    std::vector<HistorySearch::Target> targets;
    targets.reserve(std::size_t(last - first + 1));
    for (int row = first; row <= last; ++row) {
        const HistoryEntry& entry = list->at(row);
        if (!HistoryBrowserRules::titleOrTermsMatch(entry, normalized_)) {
            targets.push_back({entry.fileName, entry.stamp, entry.lineCount});
        }
    }
    search_.search(normalized_, std::move(targets));
}

void HistoryFilterModel::takeMatches(const QStringList& fileNames) {
    for (const QString& name : fileNames) {
        lineMatches_.insert(name);
    }
    if (!refilter_.isActive()) {
        refilter_.start();
    }
}

void HistoryFilterModel::refilterNow() {
    invalidateRowsFilter();
}

bool HistoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const SessionListModel* list = sessions();
    if (!list || sourceParent.isValid() || sourceRow < 0 || sourceRow >= list->count()) {
        return false;
    }
    if (normalized_.isEmpty()) {
        return true;
    }
    const HistoryEntry& entry = list->at(sourceRow);
    return HistoryBrowserRules::titleOrTermsMatch(entry, normalized_) ||
           lineMatches_.contains(entry.fileName);
}

QVariant HistoryFilterModel::data(const QModelIndex& index, int role) const {
    if (role != CountTextRole && role != DateLineRole) {
        return QSortFilterProxyModel::data(index, role);
    }
    const SessionListModel* list = sessions();
    if (!list || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const HistoryEntry& session = list->at(mapToSource(index).row());
    if (role == CountTextRole) {
        return HistoryBrowserRules::countText(session.lineCount, session.termCount());
    }
    return HistoryBrowserRules::dateLine(session.date, session.source);
}

QHash<int, QByteArray> HistoryFilterModel::roleNames() const {
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(CountTextRole, "countText");
    names.insert(DateLineRole, "dateLine");
    return names;
}
