/*
 * Queues events under one mutex and counts the Finished ones still queued, so a wait can check the
 * count without taking an event.
 */
#include "app/LiveInbox.h"

void LiveInbox::push(Event event) {
    {
        std::scoped_lock lock(mutex_);
        if (std::holds_alternative<Finished>(event)) {
            ++finishedWaiting_;
        }
        events_.push_back(std::move(event));
    }
    arrived_.notify_all();
}

std::deque<LiveInbox::Event> LiveInbox::take() {
    std::scoped_lock lock(mutex_);
    // Reset together with the queue: a later wait counts only new notices.
    finishedWaiting_ = 0;
    return std::exchange(events_, {});
}

bool LiveInbox::waitForFinished(int count, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_until(lock, deadline, [&] { return finishedWaiting_ >= count; });
}
