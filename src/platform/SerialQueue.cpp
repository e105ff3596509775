#include "platform/SerialQueue.h"

#include <pthread.h>

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([shared = shared_] { run(shared); });
    workerId_ = worker_.get_id();
    // Thread names show up in debuggers and `top -H`; Linux caps them at 15 bytes.
    pthread_setname_np(worker_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::scoped_lock lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_one();
    if (isCurrent()) {
        // Joining here would be the worker waiting for itself.
        worker_.detach();
        return;
    }
    worker_.join();
}

void SerialQueue::enqueue(std::function<void()> job) {
    // Held here, not read through `this` after the unlock: once the job is
    // in, the worker may run it at once, and a job that lets go of the
    // queue's last owner frees the queue before the wake below; the state
    // it shares with the worker then lives on in this reference.
    const std::shared_ptr<Shared> shared = shared_;
    {
        std::scoped_lock lock(shared->mutex);
        shared->jobs.push_back(std::move(job));
    }
    shared->wake.notify_one();
}

void SerialQueue::waitUntilIdle() {
    if (isCurrent()) {
        return;
    }
    submit([] {}).wait();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == workerId_;
}

void SerialQueue::run(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            if (shared->jobs.empty()) {
                return; // stopping, and everything queued has run
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        job();
        // The job, and whatever it alone kept alive (its queue's owner, even
        // the queue itself), goes here, outside the lock.
    }
}
