#include "app/HistoryWorker.h"

#include "app/MainThreadPost.h"
#include "data/HistoryIndex.h"
#include "data/SessionStore.h"
#include "platform/SerialQueue.h"

#include <QPromise>

#include <atomic>
#include <stop_token>

namespace {

// A slice of putting text into the search indexes: short, so that a
// refresh asked for meanwhile waits no longer.
constexpr std::chrono::milliseconds indexSliceTime(150);

} // namespace

// What the refresh queue works on. Only the refresh queue touches the index.
struct HistoryWorker::Shared {
    HistoryIndex index = HistoryIndex::forDataFolder();
    SerialQueue queue{"quillmere.history"};
    std::stop_source stop;
    std::atomic<int> filesRead = 0;
    std::atomic<int> textsReindexed = 0;
    std::atomic<int> textsRefilled = 0;
    // A slice of indexing is queued or running.
    std::atomic<bool> indexing = false;
};

struct HistoryWorker::Pending {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    std::atomic<bool> started = false;
};

HistoryWorker::HistoryWorker(Publish publish, QObject* parent)
    : QObject(parent), publish_(std::move(publish)), shared_(std::make_shared<Shared>()),
      readQueue_(std::make_unique<SerialQueue>("quillmere.history.read")) {}

HistoryWorker::~HistoryWorker() {
    shared_->stop.request_stop();
    // The queues run what is queued (each refresh or slice ends at once when
    // stopped) and join; their posts to this object are dropped.
    shared_->queue.waitUntilIdle();
    readQueue_.reset();
}

QFuture<void> HistoryWorker::refresh() {
    if (pending_ && !pending_->started) {
        return pending_->promise->future();
    }
    auto pending = std::make_shared<Pending>();
    pending->promise->start();
    pending_ = pending;
    QPointer<HistoryWorker> self(this);
    (void)shared_->queue.submit([self, shared = shared_, pending] {
        pending->started = true;
        if (!refreshList(self, *shared)) {
            return;
        }
        startIndexing(self, shared);
        postToMainThread(self, [pending](HistoryWorker& worker) {
            worker.publish_({}, true);
            pending->promise->finish();
        });
    });
    return pending->promise->future();
}

void HistoryWorker::makeAnew(quint64 generation, const QString& failure) {
    QPointer<HistoryWorker> self(this);
    (void)shared_->queue.submit([self, shared = shared_, generation, failure] {
        if (shared->stop.stop_requested() || !shared->index.makeAnew(generation, failure) ||
            !refreshList(self, *shared)) {
            return;
        }
        startIndexing(self, shared);
        postToMainThread(self, [](HistoryWorker& worker) { worker.publish_({}, true); });
    });
}

void HistoryWorker::startIndexing(QPointer<HistoryWorker> self,
                                  const std::shared_ptr<Shared>& shared) {
    if (!shared->indexing.exchange(true)) {
        (void)shared->queue.submit([self, shared] { backgroundSlice(self, shared); });
    }
}

bool HistoryWorker::refreshList(QPointer<HistoryWorker> self, Shared& shared) {
    const bool done = shared.index.refresh(shared.stop.get_token(), publisher(self));
    shared.filesRead = shared.index.filesRead();
    if (!done) {
        return false;
    }
    // Told before the list is: whoever waits for the list then sees the
    // background work that follows it.
    tellUnindexed(self, shared);
    return true;
}

HistoryIndex::Publish HistoryWorker::publisher(QPointer<HistoryWorker> self) {
    return [self](HistoryListChange change) {
        postToMainThread(self, [change = std::move(change)](HistoryWorker& worker) {
            worker.publish_(change, false);
        });
    };
}

void HistoryWorker::tellUnindexed(QPointer<HistoryWorker> self, Shared& shared) {
    postToMainThread(self, [sessions = shared.index.unindexed()](HistoryWorker& worker) {
        Q_EMIT worker.unindexedChanged(sessions);
    });
}

void HistoryWorker::backgroundSlice(QPointer<HistoryWorker> self, std::shared_ptr<Shared> shared) {
    const std::stop_token stop = shared->stop.get_token();
    bool more = false;
    if (!stop.stop_requested()) {
        // Files whose rows may change first: the list waits for nothing, but
        // should be right soon.
        more = shared->index.verify(stop, indexSliceTime, publisher(self));
        if (!more) {
            more = shared->index.indexText(stop, indexSliceTime);
            tellUnindexed(self, *shared);
        }
        // The text of new sessions before that of sessions the old
        // full-text indexes answer for while new ones are made.
        if (!more) {
            more = shared->index.refillText(stop, indexSliceTime, publisher(self));
        }
        if (!more && !stop.stop_requested()) {
            shared->index.optimize();
        }
        shared->filesRead = shared->index.filesRead();
        shared->textsReindexed = shared->index.textsReindexed();
        shared->textsRefilled = shared->index.textsRefilled();
        // An index made anew meanwhile lists nothing the list shows: the
        // list starts again from it at once.
        if (shared->index.madeAnew() && refreshList(self, *shared)) {
            postToMainThread(self, [](HistoryWorker& worker) { worker.publish_({}, true); });
            more = true;
        }
    }
    if (more) {
        // Behind whatever was asked for meanwhile.
        (void)shared->queue.submit([self, shared] { backgroundSlice(self, shared); });
        return;
    }
    shared->indexing = false;
}

QFuture<std::expected<SavedSession, QString>> HistoryWorker::read(const QString& fileName) {
    auto promise = std::make_shared<QPromise<std::expected<SavedSession, QString>>>();
    promise->start();
    (void)readQueue_->submit([promise, fileName] {
        promise->addResult(SessionStore::readHistoryFile(fileName));
        promise->finish();
    });
    return promise->future();
}

int HistoryWorker::filesRead() const {
    return shared_->filesRead;
}

int HistoryWorker::textsReindexed() const {
    return shared_->textsReindexed;
}

int HistoryWorker::textsRefilled() const {
    return shared_->textsRefilled;
}

bool HistoryWorker::indexing() const {
    return shared_->indexing;
}
