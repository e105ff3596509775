#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

// The handle the application state keeps of one piece of asynchronous work
// (a correction, an export, a download). Main thread only, apart from the
// stop token, which workers poll. Cancelling only marks the work: it checks
// the mark at each return to the main thread, and its blocking service calls
// end early through the token. Whoever runs the work calls finish() once,
// whatever the outcome; those waiting on it then continue.
class TaskHandle {
public:
    static std::shared_ptr<TaskHandle> make() { return std::make_shared<TaskHandle>(); }

    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token stopToken() const { return stop_.get_token(); }

    bool isFinished() const { return finished_; }
    void finish();

    // Runs `then` on the main thread after the work has finished: posted at
    // once when it already has, and dropped when `context` is gone by then.
    void whenFinished(QObject* context, std::function<void()> then);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    std::stop_source stop_;
    bool finished_ = false;
    std::vector<Waiter> waiters_;
};

using TaskRef = std::shared_ptr<TaskHandle>;

// Cancels the work a slot holds, if any, and empties the slot: the state lets
// go of it at once, and the work ends at its next check of the mark.
inline void cancelAndDrop(TaskRef& task) {
    if (task) {
        task->cancel();
        task.reset();
    }
}

// Puts `task` into one of `owner`'s slots. An owner's `running` is whether
// its slots hold work, so views hear of it through the owner's signal when
// a change of slot turns it, and never have to poll the handles.
template <typename Owner> void assignTask(Owner& owner, TaskRef& slot, TaskRef task) {
    const bool was = owner.isRunning();
    slot = std::move(task);
    if (owner.isRunning() != was) {
        Q_EMIT owner.runningChanged();
    }
}
