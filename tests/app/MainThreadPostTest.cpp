// Continuing on the main thread through a weak pointer: what runs where, and
// what a gone target or a cancelled future leaves behind.
#include "AppHarness.h"

#include "app/MainThreadPost.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A future that a thread of its own finishes with `value`.
QFuture<int> finishedElsewhere(int value) {
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    std::thread([promise, value] {
        promise->addResult(value);
        promise->finish();
    }).detach();
    return future;
}

TEST(ContinueOnMainThread, RunsOnTheMainThreadAndHandsOnWhatItReturns) {
    QObject target;
    QThread* ranOn = nullptr;
    const QFuture<QString> done =
        continueOnMainThread(&target, finishedElsewhere(41), [&](int value) {
            ranOn = QThread::currentThread();
            return QString::number(value + 1);
        });
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(done.isCanceled());
    EXPECT_EQ(done.result(), QStringLiteral("42"));

    // A future returned by the continuation is waited for, not nested.
    QPromise<int> inner;
    inner.start();
    bool innerAsked = false;
    const QFuture<int> chained = continueOnMainThread(&target, finishedElsewhere(1), [&](int) {
        innerAsked = true;
        return inner.future();
    });
    ASSERT_TRUE(waitUntil([&] { return innerAsked; }));
    waitUntil([] { return false; }, 20);
    EXPECT_FALSE(chained.isFinished());
    inner.addResult(7);
    inner.finish();
    ASSERT_TRUE(waitFor(chained));
    EXPECT_EQ(chained.result(), 7);
}

TEST(ContinueOnMainThread, AFutureThatHadFinishedContinuesAtOnce) {
    QObject target;
    bool ran = false;
    const QFuture<void> done =
        continueOnMainThread(&target, QtFuture::makeReadyFuture(3), [&](int) { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(done.isFinished());
}

TEST(ContinueOnMainThread, AGoneTargetOrACancelledFutureRunsNothingAndCancels) {
    std::atomic<bool> ran = false;
    QPromise<int> late;
    late.start();
    QFuture<void> afterTarget;
    {
        QObject target;
        afterTarget = continueOnMainThread(&target, late.future(), [&](int) { ran = true; });
    }
    std::thread([&late] {
        late.addResult(1);
        late.finish();
    }).join();
    ASSERT_TRUE(waitFor(afterTarget));
    EXPECT_TRUE(afterTarget.isCanceled());

    QObject target;
    QFuture<int> cancelled;
    {
        QPromise<int> dropped;
        dropped.start();
        cancelled = dropped.future();
    }
    const QFuture<void> afterCancel =
        continueOnMainThread(&target, cancelled, [&](int) { ran = true; });
    ASSERT_TRUE(waitFor(afterCancel));
    EXPECT_TRUE(afterCancel.isCanceled());
    waitUntil([] { return false; }, 20);
    EXPECT_FALSE(ran);
}

// What every end must do runs however the future ended, cancelled too (which
// continueOnMainThread and QFuture::then skip), and on the main thread; only
// a gone target drops it.
TEST(WhenEndedOnMainThread, RunsAfterAFinishOrACancelWhileTheTargetLives) {
    struct Case {
        const char* name;
        bool cancel;
        bool targetGoes;
        bool runs;
    };
    const Case cases[] = {
        {"finished", false, false, true},
        {"cancelled", true, false, true},
        {"target gone", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        const QFuture<int> future = promise->future();
        auto target = std::make_unique<QObject>();
        std::atomic<bool> ran = false;
        bool ranOnMain = false;
        whenEndedOnMainThread(target.get(), future, [&] {
            ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ran = true;
        });
        if (c.targetGoes) {
            target.reset();
        }
        std::thread([&promise, cancel = c.cancel] {
            if (!cancel) {
                promise->addResult(1);
                promise->finish();
            }
            promise.reset(); // an unfinished promise dropped reports itself cancelled
        }).join();
        if (c.runs) {
            ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
            EXPECT_TRUE(ranOnMain);
        } else {
            waitUntil([] { return false; }, 50);
            EXPECT_FALSE(ran);
        }
    }
}

// A future finished on another thread just as the continuation is attached:
// Qt 6.4's own continuations then ran twice, and the second run crashed the
// finishing thread in QFutureInterfaceBase::reportStarted. Every other round
// attaches once the future reads finished while the finishing thread is still
// telling its watchers (a few hundred of them widen that moment), so the two meet.
TEST(ContinueOnMainThread, AFutureFinishedJustAsItIsContinuedRunsTheContinuationOnce) {
    constexpr int rounds = 2000;
    QObject target;
    std::atomic<QPromise<int>*> handed = nullptr;
    std::atomic<int> finished = 0;
    std::atomic<bool> over = false;
    std::thread finisher([&] {
        while (!over) {
            if (QPromise<int>* promise = handed.exchange(nullptr)) {
                promise->addResult(1);
                promise->finish();
                ++finished;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int ran = 0;
    std::vector<QFuture<void>> continued;
    continued.reserve(rounds);
    for (int round = 0; round < rounds; ++round) {
        QPromise<int> promise;
        promise.start();
        const QFuture<int> future = promise.future();
        std::array<QFutureWatcher<int>, 256> watchers;
        for (QFutureWatcher<int>& watcher : watchers) {
            watcher.setFuture(future);
        }
        handed = &promise;
        if (round % 2 == 1) {
            while (!future.isFinished()) {
                std::this_thread::yield();
            }
        }
        continued.push_back(continueOnMainThread(&target, future, [&](int) { ++ran; }));
        // Until the finisher is done with the promise, which goes next.
        while (finished <= round) {
            std::this_thread::yield();
        }
        QCoreApplication::processEvents();
    }
    over = true;
    finisher.join();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(continued.begin(), continued.end(),
                           [](const QFuture<void>& done) { return done.isFinished(); });
    }));
    EXPECT_EQ(ran, rounds);
}

} // namespace
