/*
 * Narrows a session list to the rows that hold the search text, and keeps them up to date while
 * the list, the query and the search results change. rows_ holds the source row numbers shown, in
 * ascending order, and matched_ holds a flag for each session key; refilter() turns the flags into
 * row changes for the view. Results arrive by signal from search_: those of a plain search are
 * shown as they come, while those of a recheck are gathered in rechecks_ and applied together, so
 * that rows already shown stay until they are judged. A source change first corrects rows_ and
 * then searches only the sessions concerned.
 */
#include "ui/panel/HistoryFilterModel.h"

#include "ui/panel/HistoryBrowserRules.h"

#include <algorithm>

namespace {

// Beyond this many separate runs of rows to remove or insert, the list is
// laid out afresh: the view builds only the rows it shows either way.
constexpr std::size_t maxRuns = 32;

// Runs of neighbouring numbers, as (first, last) pairs.
std::vector<std::pair<std::size_t, std::size_t>> runsOf(const std::vector<std::size_t>& at) {
    // The numbers must be ascending: {2, 3, 4, 7} gives (2, 4) and (7, 7).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (const std::size_t i : at) {
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

} // namespace

HistoryFilterModel::HistoryFilterModel(QObject* parent) : QAbstractListModel(parent) {
    connect(&search_, &HistorySearch::matched, this, &HistoryFilterModel::takeMatches);
    connect(&search_, &HistorySearch::finished, this, &HistoryFilterModel::searchFinished);
    connect(&search_, &HistorySearch::runningChanged, this, &HistoryFilterModel::searchingChanged);
    connect(&search_, &HistorySearch::answered, this, &HistoryFilterModel::takeAnswer);
    connect(&search_, &HistorySearch::answeringChanged, this,
            &HistoryFilterModel::answeringChanged);
    connect(&search_, &HistorySearch::indexDamaged, this, &HistoryFilterModel::indexDamaged);
}

void HistoryFilterModel::setSessions(SessionListModel* sessions) {
    if (sessions == source_) {
        return;
    }
    for (const auto& connection : sourceConnections_) {
        disconnect(connection);
    }
    sourceConnections_.clear();
    // The source and the rows change inside one reset, so no row number of the old list is ever
    // looked up in the new one.
    beginResetModel();
    source_ = sessions;
    rows_.clear();
    endResetModel();
    if (sessions) {
        // Removal is handled in two steps: the keys can be read only while the rows are still
        // there, and the row numbers are corrected once they are gone.
        sourceConnections_ = {
            connect(sessions, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex&, int first, int last) {
                        // A key the index gives again later starts afresh.
                        for (const qint64 key : keysOf(first, last)) {
                            setMatched(key, false);
                        }
                    }),
            connect(sessions, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) {
                        // rows_ is ascending, so the removed source rows form one block in it.
                        // With rows_ {1, 4, 5, 8} and source rows 4 to 5 removed, places 1 to 2
                        // go, and the 8 then moves down by two, leaving {1, 6}.
                        const auto begin = std::lower_bound(rows_.begin(), rows_.end(), first);
                        const auto end = std::upper_bound(begin, rows_.end(), last);
                        if (begin != end) {
                            const int at = int(begin - rows_.begin());
                            beginRemoveRows({}, at, at + int(end - begin) - 1);
                            rows_.erase(begin, end);
                            endRemoveRows();
                            Q_EMIT countChanged();
                        }
                        for (int& row : rows_) {
                            row -= row > last ? last - first + 1 : 0;
                        }
                    }),
            connect(sessions, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) {
                        // Rows at or after the insertion point move up before anything is
                        // filtered, or they would name the wrong sessions. Inserting rows 2 to 3
                        // turns {1, 2} into {1, 4}.
                        for (int& row : rows_) {
                            row += row >= first ? last - first + 1 : 0;
                        }
                        // Without a query the new rows are shown at once. With one, only their
                        // keys are searched, and they appear when takeMatches() reports them.
                        if (normalized_.isEmpty()) {
                            refilter();
                        } else {
                            std::vector<qint64> keys = keysOf(first, last);
                            std::sort(keys.begin(), keys.end());
                            search(std::move(keys));
                        }
                    }),
            connect(sessions, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                        // Translates the source range into places in this list: with rows_ {1, 4,
                        // 5, 8}, a change of source rows 2 to 5 is reported for places 1 to 2.
                        // Rows that are filtered out report nothing.
                        const auto begin =
                            std::lower_bound(rows_.begin(), rows_.end(), topLeft.row());
                        const auto end = std::upper_bound(begin, rows_.end(), bottomRight.row());
                        if (begin != end) {
                            Q_EMIT dataChanged(index(int(begin - rows_.begin())),
                                               index(int(end - rows_.begin()) - 1));
                        }
                        // Rewritten sessions may hold the query now, or no more.
                        if (!normalized_.isEmpty()) {
                            recheck(keysOf(topLeft.row(), bottomRight.row()));
                        }
                    }),
            connect(sessions, &QAbstractItemModel::modelReset, this,
                    [this] {
                        beginResetModel();
                        rows_.clear();
                        matched_.clear();
                        endResetModel();
                        // The keys found before name other sessions now.
                        search_.stop();
                        rechecks_.clear();
                        // With an empty query the search is skipped and refilter() lists every
                        // row; otherwise the list stays empty until matches arrive.
                        searchAll();
                        refilter();
                        // refilter() returns without a signal when nothing is wanted, yet the
                        // reset above may have emptied the list.
                        Q_EMIT countChanged();
                    }),
        };
    }
    // The flags belong to the keys of the former source and say nothing about the new one.
    matched_.clear();
    rechecks_.clear();
    searchAll();
    refilter();
    Q_EMIT countChanged();
    Q_EMIT sessionsChanged();
}

void HistoryFilterModel::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    Q_EMIT queryChanged();
    // Queries that differ only in case or surrounding blanks, such as "Qt " and "qt", normalise
    // alike and need no new search.
    const QString normalized = HistoryBrowserRules::normalizedQuery(query);
    if (normalized == normalized_) {
        return;
    }
    const QString previous = std::exchange(normalized_, normalized);
    // What the last query matched is known whole once its searches ended;
    // no query matches everything.
    const bool known = !search_.running() && rechecks_.isEmpty();
    // Pending rechecks were made for the old query, so their results must not be applied to the
    // new one. This comes after known is computed, which reads the same table.
    rechecks_.clear();
    if (normalized.isEmpty()) {
        search_.stop();
        matched_.clear();
    } else if (known && normalized.contains(previous)) {
        // Only what held the last query can hold this one: the rows shown
        // stay until the search has checked them, then the others go.
        std::vector<qint64> shown;
        // This also covers the first text typed: every string contains the empty one, so going
        // from no query to "ab" rechecks all the rows shown. Their flags are set first because
        // matched_ is empty while there is no query, and refilter() below would drop them.
        shown.reserve(rows_.size());
        for (const int row : rows_) {
            shown.push_back(source_->at(row).key);
            setMatched(shown.back(), true);
        }
        if (shown.empty()) {
            search_.stop();
        }
        recheck(std::move(shown));
    } else if (known && previous.contains(normalized)) {
        // Whatever held the last query holds this one.
        searchAll();
    } else {
        // The queries are unrelated, or the last result was incomplete, so no flag can be carried
        // over.
        matched_.clear();
        searchAll();
    }
    refilter();
}

bool HistoryFilterModel::matches(const HistoryEntry& entry) const {
    // matched_ reaches only as far as the highest key ever flagged; a key beyond its end counts as
    // not matched. The sign is tested before the cast, which would turn -1 into a huge index.
    return entry.key >= 0 && std::size_t(entry.key) < matched_.size() &&
           matched_[std::size_t(entry.key)];
}

void HistoryFilterModel::setMatched(qint64 key, bool matched) {
    // Clearing a flag past the end is already true by absence, so it does not grow the table.
    // Setting key 5 in a table of three grows it to six, with 3 and 4 unset.
    if (key < 0 || (std::size_t(key) >= matched_.size() && !matched)) {
        return;
    }
    if (std::size_t(key) >= matched_.size()) {
        matched_.resize(std::size_t(key) + 1);
    }
    matched_[std::size_t(key)] = matched;
}

std::vector<qint64> HistoryFilterModel::keysOf(int first, int last) const {
    std::vector<qint64> keys;
    for (int row = first; source_ && row <= last; ++row) {
        keys.push_back(source_->at(row).key);
    }
    return keys;
}

// Without a list of keys the search is not limited to certain sessions. The number returned is the
// one recheck() files its keys under and the result signals are looked up by.
quint64 HistoryFilterModel::search(std::optional<std::vector<qint64>> within) {
    // The list is shared with the search, not copied, unless it changes
    // meanwhile.
    return search_.search(normalized_, std::move(within), source_ ? source_->generation() : 0,
                          source_ ? source_->sessions() : QList<HistoryEntry>());
}

void HistoryFilterModel::searchAll() {
    if (source_ && source_->count() > 0 && !normalized_.isEmpty()) {
        search();
    }
}

void HistoryFilterModel::recheck(std::vector<qint64> keys) {
    std::sort(keys.begin(), keys.end());
    const std::size_t count = keys.size();
    // The search gets a copy of the keys, since the originals are needed later to tell which
    // sessions were asked about but not found. A number of 0 files nothing.
    if (const quint64 number = search(keys); number != 0) {
        rechecks_.insert(number, Recheck{.keys = std::move(keys), .found = {}});
    } else if (count == 0) {
        rechecks_.clear();
    }
}

void HistoryFilterModel::takeMatches(quint64 search, const std::vector<qint64>& keys) {
    // Hits of a recheck are only collected here, perhaps over several calls. Applying them now
    // would leave the sessions that no longer match unjudged.
    if (const auto it = rechecks_.find(search); it != rechecks_.end()) {
        it->found.insert(it->found.end(), keys.begin(), keys.end());
        return;
    }
    for (const qint64 key : keys) {
        setMatched(key, true);
    }
    refilter();
}

void HistoryFilterModel::takeAnswer(quint64 search, const std::vector<qint64>& pending) {
    const auto it = rechecks_.find(search);
    if (it == rechecks_.end()) {
        return;
    }
    // Both lists are searched by bisection, so found is sorted here, and pending has to arrive in
    // ascending order. With keys {2, 5, 9}, found {5} and pending {9}, 2 is cleared, 5 is set and
    // 9 keeps its flag until searchFinished().
    std::sort(it->found.begin(), it->found.end());
    for (const qint64 key : it->keys) {
        if (!std::binary_search(pending.begin(), pending.end(), key)) {
            setMatched(key, std::binary_search(it->found.begin(), it->found.end(), key));
        }
    }
    refilter();
}

void HistoryFilterModel::searchFinished(quint64 search) {
    // A plain search has no entry, and its matches were already taken by takeMatches().
    const auto it = rechecks_.find(search);
    if (it == rechecks_.end()) {
        return;
    }
    // Hits may have been appended since takeAnswer() sorted the list, so it is sorted again. Every
    // key asked about is now decided, and one without a hit loses its flag.
    std::sort(it->found.begin(), it->found.end());
    for (const qint64 key : it->keys) {
        setMatched(key, std::binary_search(it->found.begin(), it->found.end(), key));
    }
    // An entry left behind would make setQuery() treat the last result as incomplete and give up
    // its shortcuts.
    rechecks_.erase(it);
    refilter();
}

void HistoryFilterModel::refilter() {
    std::vector<int> wanted;
    for (int row = 0; source_ && row < source_->count(); ++row) {
        if (normalized_.isEmpty() || matches(source_->at(row))) {
            wanted.push_back(row);
        }
    }
    // Equal lists send no signals, so callers may run this after any change, however small.
    if (wanted == rows_) {
        return;
    }
    // Rows shown that go, by their place now; then rows that come, by their
    // place in the list as it will be.
    std::vector<std::size_t> going;
    // Both lists ascend, so one pass over each finds the differences. With rows_ {1, 3, 4} and
    // wanted {1, 4, 6}, going is {1}, the place of 3, and coming is {2}, the place of 6 in the new
    // list.
    for (std::size_t i = 0, j = 0; i < rows_.size(); ++i) {
        while (j < wanted.size() && wanted[j] < rows_[i]) {
            ++j;
        }
        if (j == wanted.size() || wanted[j] != rows_[i]) {
            going.push_back(i);
        }
    }
    std::vector<std::size_t> coming;
    for (std::size_t k = 0, i = 0; k < wanted.size(); ++k) {
        while (i < rows_.size() && rows_[i] < wanted[k]) {
            ++i;
        }
        if (i == rows_.size() || rows_[i] != wanted[k]) {
            coming.push_back(k);
        }
    }
    const auto goingRuns = runsOf(going);
    const auto comingRuns = runsOf(coming);
    // Removals and insertions count together: 20 and 13 runs make 33 and reset the list, while 32
    // in all are still done one by one.
    if (goingRuns.size() + comingRuns.size() > maxRuns) {
        beginResetModel();
        rows_ = std::move(wanted);
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    // From the last run to the first, because removing rows shifts only what follows them. Taking
    // (1, 1) before (4, 5) would make the second pair point one place too far.
    for (auto run = goingRuns.rbegin(); run != goingRuns.rend(); ++run) {
        beginRemoveRows({}, int(run->first), int(run->second));
        rows_.erase(rows_.begin() + qsizetype(run->first),
                    rows_.begin() + qsizetype(run->second) + 1);
        endRemoveRows();
    }
    // Here the order is ascending, as the places are those of the finished list and hold only once
    // everything before them is in. From {4} to {1, 4, 6}, inserting at 0 gives {1, 4}, and place
    // 2 is then the end.
    for (const auto& [first, last] : comingRuns) {
        beginInsertRows({}, int(first), int(last));
        rows_.insert(rows_.begin() + qsizetype(first), wanted.begin() + qsizetype(first),
                     wanted.begin() + qsizetype(last) + 1);
        endInsertRows();
    }
    Q_EMIT countChanged();
}

int HistoryFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HistoryFilterModel::data(const QModelIndex& index, int role) const {
    // Guards the lookups below: a stale or foreign index, or a missing source, gives an empty
    // value.
    if (!source_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = rows_.at(std::size_t(index.row()));
    const HistoryEntry& session = source_->at(row);
    switch (role) {
    case CountTextRole:
        return HistoryBrowserRules::countText(session.lineCount, session.termCount);
    case DateLineRole:
        return HistoryBrowserRules::dateLine(session.date, session.source);
    // Other roles are answered by the source, under the row number it uses itself.
    default:
        return source_->data(source_->index(row), role);
    }
}

QHash<int, QByteArray> HistoryFilterModel::roleNames() const {
    // The source's names come from a static function, so they are complete even before a source is
    // set.
    QHash<int, QByteArray> names = SessionListModel::roles();
    names.insert(CountTextRole, "countText");
    names.insert(DateLineRole, "dateLine");
    return names;
}
