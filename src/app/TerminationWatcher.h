#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppState;
class QSocketNotifier;

// Every way the program can end reaches the state's once-only termination
// handler: the application's aboutToQuit, and SIGTERM and SIGINT, which ask
// the event loop to quit, so aboutToQuit follows. The desktop session
// manager's request to save before a logout only saves (the logout may yet
// be cancelled); the quit that ends the session runs the handler. The
// signal handler only writes a byte into a self-pipe; Qt is touched on the
// main thread alone, when the pipe's notifier fires.
//
// Make one, on the main thread, after the application object and the state
// exist and before the event loop runs; keep it for the life of the process.
// Destroying it restores the default handling of the two signals.
class TerminationWatcher final : public QObject {
    Q_OBJECT

public:
    explicit TerminationWatcher(AppState& state, QObject* parent = nullptr);
    ~TerminationWatcher() override;

    TerminationWatcher(const TerminationWatcher&) = delete;
    TerminationWatcher& operator=(const TerminationWatcher&) = delete;

private:
    void terminate();
    void drainSignals();

    QPointer<AppState> state_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};
