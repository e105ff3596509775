#pragma once

#include "llm/TermExplainer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

// A clock that only the test moves. The loop under test sleeps on it; the
// test advances time, which wakes the loop, and waits until the loop has
// finished its pass and sleeps again, so every pass is one deterministic
// step.
class VirtualTime {
public:
    using Clock = TermExplainer::Clock;

    TermExplainer::Timing timing() {
        return {.now = [this] { return now(); },
                .sleep = [this](std::stop_token stop, Clock::duration d) { sleep(stop, d); }};
    }

    Clock::time_point now() const {
        std::scoped_lock lock(mutex_);
        return now_;
    }

    // Lets time pass inside the loop's own work (a slow request).
    void elapse(Clock::duration d) {
        std::scoped_lock lock(mutex_);
        now_ += d;
    }

    // Waits (up to a few real seconds) until the loop is asleep.
    bool waitAsleep() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, realLimit, [&] { return sleeping_; });
    }

    // Moves time forward by `d`, running every pass that falls due on the
    // way; returns false when the loop did not come back to sleep.
    bool advance(Clock::duration d) {
        std::unique_lock lock(mutex_);
        const Clock::time_point end = now_ + d;
        while (true) {
            if (!changed_.wait_for(lock, realLimit, [&] { return sleeping_; })) {
                return false;
            }
            if (wake_ > end) {
                // Work inside a pass may have moved time past `end` already.
                now_ = std::max(now_, end);
                return true;
            }
            now_ = wake_;
            const long generation = sleeps_;
            changed_.notify_all();
            if (!changed_.wait_for(lock, realLimit, [&] { return sleeps_ != generation; })) {
                return false;
            }
        }
    }

private:
    void sleep(std::stop_token stop, Clock::duration d) {
        std::unique_lock lock(mutex_);
        wake_ = now_ + d;
        sleeping_ = true;
        ++sleeps_;
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return now_ >= wake_; });
        sleeping_ = false;
    }

    static constexpr std::chrono::seconds realLimit{10};

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    Clock::time_point now_{std::chrono::hours(1000)};
    Clock::time_point wake_{};
    bool sleeping_ = false;
    long sleeps_ = 0;
};
