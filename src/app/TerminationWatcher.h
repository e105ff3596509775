#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class QSocketNotifier;

// Every way the program can end reaches the program's once-only termination
// handler: the application's aboutToQuit, and SIGTERM and SIGINT, which ask
// the event loop to quit, so aboutToQuit follows. The desktop session
// manager's request to save before a logout only saves (the logout may yet
// be cancelled); the quit that ends the session runs the handler. The
// signal handler only writes a byte into a self-pipe; Qt is touched on the
// main thread alone, when the pipe's notifier fires.
//
// Make one, on the main thread, after the application object and whatever
// its hooks reach exist and before the event loop runs; keep it for the life
// of the process (the hooks are called while it lives).
// Destroying it restores the default handling of the two signals.
//
// A signal also wakes a watchdog thread: should the main thread not take it
// up within `answerLimit` (a view stuck in a layout, say), the process waits
// briefly for the draft writes already queued and ends without it, so that
// a quit always ends within its budget and the last autosaved draft is kept.
class TerminationWatcher final : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The once-only termination handler.
        std::function<void()> terminate;
        // The session manager asks for the data before a logout: save it,
        // stopping nothing.
        std::function<void()> saveForSessionEnd;
    };

    explicit TerminationWatcher(Hooks hooks, QObject* parent = nullptr);
    ~TerminationWatcher() override;

    TerminationWatcher(const TerminationWatcher&) = delete;
    TerminationWatcher& operator=(const TerminationWatcher&) = delete;

    static constexpr std::chrono::milliseconds answerLimit{2000};
    // The whole quit, when the main thread did take it up.
    static constexpr std::chrono::milliseconds quitLimit{8000};

private:
    void terminate();
    void drainSignals();
    void markAnswered();
    void watch(std::stop_token stop);

    const Hooks hooks_;
    int pipe_[2] = {-1, -1};
    int watchdogPipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    // Set on the main thread once it has taken a quit up.
    std::atomic<bool> answered_{false};
    std::mutex mutex_;
    std::condition_variable_any answeredChanged_;
    std::jthread watchdog_;
};
