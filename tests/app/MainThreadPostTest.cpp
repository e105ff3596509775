// Continuing on the main thread through a weak pointer: what runs where, and
// what a gone target or a cancelled future leaves behind.
#include "AppHarness.h"

#include "app/MainThreadPost.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>

#include <atomic>
#include <thread>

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

} // namespace
