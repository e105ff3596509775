// The long-job pool: every job runs at once on a thread of its own, however
// many cores there are, and none of them takes a thread of Qt's global pool.
#include "platform/LongJobs.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LongJobs, MoreJobsThanCoresAllRunAtOnceBesideAFreeGlobalPool) {
    const int jobs = QThread::idealThreadCount() + 2;
    std::atomic<int> running{0};
    std::latch release(1);
    for (int i = 0; i < jobs; ++i) {
        (void)LongJobs::run([&] {
            ++running;
            release.wait();
        });
    }
    EXPECT_TRUE(waitFor([&] { return running == jobs; }, 5s)) << running << " of " << jobs;
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // The wait at exit gives up at its deadline while a job still runs.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(LongJobs::waitForDone(began + 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);

    release.count_down();
    EXPECT_TRUE(LongJobs::waitForDone(std::chrono::steady_clock::now() + 5s));
}

} // namespace
