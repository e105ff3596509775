#pragma once

#include "data/HistoryIndex.h"
#include "data/HistoryListChange.h"
#include "data/SavedSession.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

class SerialQueue;

// Keeps the history list up to date off the main thread, and reads whole
// sessions when one is opened, copied or exported. The list is refreshed on
// a queue of its own (HistoryIndex: only files that changed are read), each
// refresh handing the main thread the rows that changed, so the list is
// never held twice. Between refreshes the same queue, a slice at a time,
// compares the files whose stamps alone changed with their digests (their
// rows changing only when their bytes did), puts the text of the sessions
// read into the search indexes, newest first, fills search indexes made
// again, and at last merges those. An index made anew meanwhile (it broke)
// is listed again at once. Requests made while a refresh waits to start
// share it; a refresh under way is followed by another.
class HistoryWorker final : public QObject {
    Q_OBJECT

public:
    // Called on the main thread with each change, in order; `complete` when
    // a whole refresh has been handed over.
    using Publish = std::function<void(const HistoryListChange& change, bool complete)>;

    explicit HistoryWorker(Publish publish, QObject* parent = nullptr);
    // Stops a refresh under way and waits for the queues to end.
    ~HistoryWorker() override;

    // Finishes on the main thread once a refresh that started after this
    // call has handed over its list.
    QFuture<void> refresh();
    // A search found the index of that generation damaged, as `failure`
    // says: it is made anew and listed again, as when the index finds
    // damage itself, unless it was made anew already (however many searches
    // tell of it).
    void makeAnew(quint64 generation, const QString& failure);
    // Reads the whole session in that history file (lines included), on a
    // queue of its own so that it never waits for a refresh; results come
    // back in the order asked.
    QFuture<std::expected<SavedSession, QString>> read(const QString& fileName);

    // History files the refreshes have read so far (for tests and benchmarks).
    int filesRead() const;
    // Of the files compared with their digests, those whose text went into
    // the search indexes again (for tests and benchmarks).
    int textsReindexed() const;
    // Unchanged files read again for their text while the search indexes
    // are made again (for tests and benchmarks).
    int textsRefilled() const;
    // Files are still compared with their digests, text of sessions read is
    // still going into the search indexes, or those are merged.
    bool indexing() const;

Q_SIGNALS:
    // Listed sessions whose text is not in the search indexes yet.
    void unindexedChanged(int sessions);

private:
    struct Shared;
    struct Pending;

    static void backgroundSlice(QPointer<HistoryWorker> self, std::shared_ptr<Shared> shared);
    // Brings the list up to date, handing over what changed; false when
    // stopped.
    static bool refreshList(QPointer<HistoryWorker> self, Shared& shared);
    static HistoryIndex::Publish publisher(QPointer<HistoryWorker> self);
    static void tellUnindexed(QPointer<HistoryWorker> self, Shared& shared);
    // Queues a slice of the background work unless one is queued or runs.
    static void startIndexing(QPointer<HistoryWorker> self, const std::shared_ptr<Shared>& shared);

    Publish publish_;
    std::shared_ptr<Shared> shared_;
    // The refresh that waits to start, which a new request may share.
    std::shared_ptr<Pending> pending_;
    std::unique_ptr<SerialQueue> readQueue_;
};
