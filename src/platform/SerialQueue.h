#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

// A serial queue: one worker thread runs jobs one at a time in the order they
// were submitted. Each submit returns a future for the job's result. A caller
// on another thread may wait on that future; the job always runs on the
// worker, never on the waiting thread, so nothing jumps the queue.
//
// Destruction runs every job already queued, then joins the worker. A queue
// destroyed from one of its own jobs (its owner released from a callback)
// cannot wait for itself: it refuses the join and lets the worker run what
// is queued and end on its own, on state the worker shares.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    template <typename F>
    auto submit(F&& job) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
        std::future<R> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    // Blocks until every job submitted before this call has finished. From
    // the queue's own worker it returns at once: waiting would never end.
    void waitUntilIdle();

    // True when called from this queue's own worker.
    bool isCurrent() const;

private:
    // What the worker uses; it holds its own reference, so the queue may go
    // while the worker still runs.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };

    void enqueue(std::function<void()> job);
    static void run(const std::shared_ptr<Shared>& shared);

    std::string label_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread worker_;
    std::thread::id workerId_;
};
