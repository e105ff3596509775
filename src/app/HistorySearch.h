#pragma once

#include "data/HistoryEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// Searches the listed sessions for a query in the history index
// (HistoryMatcher), on a thread of its own (never Qt's global pool), and
// hands the keys of the matching sessions to the main thread in batches:
// first what the full-text indexes answer, then, while they still fill,
// what looking through the sessions not in them yet finds. Where the index
// cannot answer, the files of the listed sessions do, and a damaged index
// is told of once (indexDamaged()).
// Its connection to the index is given back when it has not searched for a
// while.
class HistorySearch final : public QObject {
    Q_OBJECT

public:
    explicit HistorySearch(QObject* parent = nullptr);
    // Stops every search and waits for its thread.
    ~HistorySearch() override;

    // Searches for `query` (already trimmed and in lower case, not empty)
    // among the sessions of `within` (sorted keys) when given, else among
    // all, and returns the search's number (0 when there is nothing to
    // search). The keys are those of the index `listedFrom` names
    // (HistoryListChange), and `listed` the list they come from, whose
    // files answer where the index cannot; from another index, nothing is
    // found. A query other than the last one stops the searches for that
    // one first; the same query adds a search.
    quint64 search(const QString& query, std::optional<std::vector<qint64>> within = std::nullopt,
                   quint64 listedFrom = 0, QList<HistoryEntry> listed = {});
    // Stops every search; nothing more arrives of them.
    void stop();
    // A search for the last query is under way.
    bool running() const { return running_ > 0; }
    // A search for the last query waits for the full-text indexes' answer.
    bool answering() const { return answering_ > 0; }

Q_SIGNALS:
    // Keys of sessions that hold the last query, found by that search.
    void matched(quint64 search, const std::vector<qint64>& keys);
    // That search has handed over what the full-text indexes answer; of the
    // sessions it was asked about, `pending` (sorted) are still looked
    // through.
    void answered(quint64 search, const std::vector<qint64>& pending);
    void answeringChanged();
    // That search has handed over everything it found.
    void finished(quint64 search);
    void runningChanged();
    // A search found the index of that generation damaged, as `failure`
    // says (its answer came from the files): once for each such index.
    void indexDamaged(quint64 generation, const QString& failure);

private:
    struct Shared;

    void finishOne(quint64 generation, quint64 search);
    void answerOne(quint64 generation, quint64 search, const std::vector<qint64>& pending);

    std::shared_ptr<Shared> shared_;
    QThreadPool pool_;
    QTimer idle_;
    QString query_;
    quint64 generation_ = 0;
    quint64 lastSearch_ = 0;
    std::stop_source stop_;
    int running_ = 0;
    int answering_ = 0;
};
