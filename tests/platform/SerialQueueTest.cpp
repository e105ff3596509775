#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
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
