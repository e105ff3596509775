#include "app/HistoryWorker.h"

#include "app/MainThreadPost.h"
#include "data/HistoryIndex.h"
#include "data/SessionStore.h"
#include "platform/SerialQueue.h"

#include <QPromise>

#include <atomic>
#include <stop_token>

// What the refresh queue works on: the index and the list it last handed to
// the main thread. Only the refresh queue touches them.
struct HistoryWorker::Shared {
    HistoryIndex index = HistoryIndex::forDataFolder();
    QList<HistoryEntry> published;
    std::stop_source stop;
    std::atomic<int> filesRead = 0;
};

struct HistoryWorker::Pending {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    std::atomic<bool> started = false;
};

HistoryWorker::HistoryWorker(Publish publish, QObject* parent)
    : QObject(parent), publish_(std::move(publish)), shared_(std::make_shared<Shared>()),
      refreshQueue_(std::make_unique<SerialQueue>("quillmere.history")),
      readQueue_(std::make_unique<SerialQueue>("quillmere.history.read")) {}

HistoryWorker::~HistoryWorker() {
    shared_->stop.request_stop();
    // The queues run what is queued (each refresh ends at once when stopped)
    // and join; their posts to this object are dropped.
    refreshQueue_.reset();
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
    (void)refreshQueue_->submit([self, shared = shared_, pending] {
        pending->started = true;
        // Each hand-over is the difference from the one before, worked out
        // here; the main thread applies them in the order they were made.
        const auto handOver = [&](const QList<HistoryEntry>& list, bool complete) {
            HistoryListChange change = HistoryListChange::between(shared->published, list);
            shared->published = list;
            if (change.isEmpty() && !complete) {
                return;
            }
            postToMainThread(
                self, [change = std::move(change), complete, pending](HistoryWorker& worker) {
                    worker.publish_(change, complete);
                    if (complete) {
                        pending->promise->finish();
                    }
                });
        };
        const auto listed = shared->index.refresh(
            shared->stop.get_token(),
            [&](const QList<HistoryEntry>& partial) { handOver(partial, false); });
        shared->filesRead = shared->index.filesRead();
        if (listed) {
            handOver(*listed, true);
        }
    });
    return pending->promise->future();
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
