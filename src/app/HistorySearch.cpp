/*
 * Runs history searches one after another on a pool with a single thread and reports back through
 * signals on the main thread. Each search carries the generation it was queued under; stop()
 * raises that number, so matches, answers and endings from earlier searches are dropped even when
 * already posted. answering_ and running_ count the current generation's searches that still owe
 * an answer or an ending.
 */
#include "app/HistorySearch.h"

#include "app/MainThreadPost.h"
#include "data/HistoryMatcher.h"

#include <QPointer>

#include <utility>

namespace {

// Searches come key by key; the connection stays open between them.
constexpr int closeAfterIdleMs = 15000;

} // namespace

// The matcher, used by the pool's one thread at a time, and the damage it
// found in the index during the search under way.
struct HistorySearch::Shared {
    struct Damage {
        // The index's generation, not the search generation that stop() raises.
        quint64 generation;
        QString failure;
    };
    std::optional<Damage> damage;
    HistoryMatcher matcher{{}, [this](quint64 generation, const QString& failure) {
                               damage = Damage{generation, failure};
                           }};
};

HistorySearch::HistorySearch(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    pool_.setMaxThreadCount(1);
    idle_.setSingleShot(true);
    idle_.setInterval(closeAfterIdleMs);
    // Closing goes through the pool because the matcher is used only there; it waits its turn
    // behind queued searches.
    connect(&idle_, &QTimer::timeout, this,
            [this] { pool_.start([shared = shared_] { shared->matcher.close(); }); });
}

HistorySearch::~HistorySearch() {
    // The stop request lets a running match end early, and the wait then makes sure no job is
    // left.
    stop();
    pool_.waitForDone();
}

void HistorySearch::stop() {
    stop_.request_stop();
    // A stopped source stays stopped, so later searches need a new one for their tokens.
    stop_ = std::stop_source();
    ++generation_;
    if (answering_ != 0) {
        answering_ = 0;
        Q_EMIT answeringChanged();
    }
    if (running_ != 0) {
        running_ = 0;
        Q_EMIT runningChanged();
    }
}

quint64 HistorySearch::search(const QString& query, std::optional<std::vector<qint64>> within,
                              quint64 listedFrom, QList<HistoryEntry> listed) {
    // Repeating the same query does not stop its earlier searches, so several can be pending and
    // the counters can exceed one.
    if (query != query_) {
        stop();
        query_ = query;
    }
    if (query.isEmpty() || (within && within->empty())) {
        // Nothing is queued, so no signal follows for this call.
        return 0;
    }
    const quint64 number = ++lastSearch_;
    // Restarts the countdown, so the matcher is closed only after 15 seconds without a new search.
    idle_.start();
    if (++answering_ == 1) {
        Q_EMIT answeringChanged();
    }
    if (++running_ == 1) {
        Q_EMIT runningChanged();
    }
    const QPointer<HistorySearch> self(this);
    pool_.start([self, shared = shared_, query, within = std::move(within),
                 stop = stop_.get_token(), generation = generation_, number, listedFrom,
                 listed = std::move(listed)] {
        bool answered = false;
        const auto answer = [&](std::vector<qint64> pending) {
            answered = true;
            postToMainThread(self, [pending = std::move(pending), generation,
                                    number](HistorySearch& search) {
                search.answerOne(generation, number, pending);
            });
        };
        shared->matcher.match(
            query, within ? &*within : nullptr, stop,
            [&](std::vector<qint64> keys) {
                postToMainThread(
                    self, [keys = std::move(keys), generation, number](HistorySearch& search) {
                        if (generation == search.generation_) {
                            Q_EMIT search.matched(number, keys);
                        }
                    });
            },
            answer, listedFrom, &listed);
        // If match returned without answering, an empty answer goes out, so that answering_ still
        // comes down for this search.
        if (!answered) {
            answer({});
        }
        postToMainThread(self, [generation, number](HistorySearch& search) {
            search.finishOne(generation, number);
        });
        // Told once the search's answer is shown: the index made anew
        // starts the list again.
        if (auto damage = std::exchange(shared->damage, std::nullopt)) {
            // Sent whatever the search generation is, since damage concerns the index and not the
            // query.
            postToMainThread(self, [damage = std::move(*damage)](HistorySearch& search) {
                Q_EMIT search.indexDamaged(damage.generation, damage.failure);
            });
        }
    });
    return number;
}

void HistorySearch::answerOne(quint64 generation, quint64 search,
                              const std::vector<qint64>& pending) {
    // stop() has already set the count to zero for older generations; counting them again would
    // take it from newer searches.
    if (generation != generation_ || answering_ == 0) {
        return;
    }
    Q_EMIT answered(search, pending);
    if (--answering_ == 0) {
        Q_EMIT answeringChanged();
    }
}

void HistorySearch::finishOne(quint64 generation, quint64 search) {
    if (generation != generation_ || running_ == 0) {
        return;
    }
    Q_EMIT finished(search);
    if (--running_ == 0) {
        Q_EMIT runningChanged();
    }
}
