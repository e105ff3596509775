#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

TEST(SerialQueue, RunsJobsOneAtATimeInSubmissionOrderOnItsOwnThread) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::future<int>> results;
    {
        SerialQueue queue("test.serial");
        for (int i = 0; i < 200; ++i) {
            results.push_back(queue.submit([&, i] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                EXPECT_TRUE(queue.isCurrent());
                order.push_back(i);
                running.fetch_sub(1);
                return i * 2;
            }));
        }
        EXPECT_FALSE(queue.isCurrent());
        // Waiting on a later job's future never runs it ahead of the others.
        EXPECT_EQ(results.back().get(), 398);
        EXPECT_EQ(order.size(), 200u);
    }
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[std::size_t(i)], i);
    }
}

TEST(SerialQueue, DestructionRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("test.drain");
        queue.submit([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
        for (int i = 0; i < 10; ++i) {
            queue.submit([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 10);
}

TEST(SerialQueue, WaitUntilIdleWaitsForEarlierJobs) {
    SerialQueue queue("test.idle");
    std::atomic<bool> done{false};
    queue.submit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
    });
    queue.waitUntilIdle();
    EXPECT_TRUE(done);
}

// An owner released from inside one of its queue's jobs takes the queue with
// it on the worker's own thread. The queue cannot join itself there: it lets
// the worker finish what was queued and end, and the program goes on.
TEST(SerialQueue, DestroyedFromItsOwnJobItFinishesTheQueueAndEnds) {
    auto queue = std::make_unique<SerialQueue>("test.self");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> destroyed{false};
    std::promise<void> lastRan;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> lastJobState = token;

    queue->submit([&, released] {
        released.wait();
        queue.reset(); // the queue's destructor, on its own worker
        destroyed = true;
    });
    // Queued before the destruction: still runs, after it.
    queue->submit([&, token = std::move(token)] { lastRan.set_value(); });
    release.set_value();

    auto ran = lastRan.get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(destroyed);
    // The worker let go of the last job once it ran: it went on to its end.
    for (int i = 0; i < 1000 && !lastJobState.expired(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(lastJobState.expired());
}

// The same self-destruction while another thread is still handing the queue
// a job: the worker, busy until then, takes that job the moment it is in and
// lets go of the queue before submit() has returned. Nothing of the freed
// queue may be touched on the way out of submit(): ThreadSanitizer reports
// such a touch in the first round, AddressSanitizer when the timing falls so.
TEST(SerialQueue, AJobMayFreeItsQueueWhileSubmitIsStillReturning) {
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        auto queue = std::make_unique<SerialQueue>("test.lastowner");
        SerialQueue& handle = *queue;
        std::atomic<bool> go{false};
        // Busy, so that the worker looks for the next job without waiting
        // to be woken.
        handle.submit([&go] {
            while (!go.load()) {
                std::this_thread::yield();
            }
        });
        std::promise<void> freed;
        auto gone = freed.get_future();
        go = true;
        handle.submit([&queue, &freed] {
            queue.reset();
            freed.set_value();
        });
        ASSERT_EQ(gone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
}
