#include "app/TerminationWatcher.h"

#include "app/AppLogging.h"
#include "data/SessionStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write ends of the self-pipe and of the watchdog's pipe, read by the
// signal handler.
std::atomic<int> signalWriteFd{-1};
std::atomic<int> watchdogWriteFd{-1};

constexpr int watchedSignals[] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    // Non-blocking: a full pipe already holds a wake-up.
    for (const std::atomic<int>* end : {&signalWriteFd, &watchdogWriteFd}) {
        const int fd = end->load(std::memory_order_relaxed);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
    }
    errno = saved;
}

void say(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationWatcher::TerminationWatcher(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
        connect(app, &QCoreApplication::aboutToQuit, this, &TerminationWatcher::terminate);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        // A logout asks for the data first, and may still be cancelled by
        // the user or another program; some desktops also ask at a mere
        // checkpoint. So this only saves and the session goes on recording:
        // when the session really ends, Qt quits and aboutToQuit above runs
        // the once-only handler.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (hooks_.saveForSessionEnd) {
                hooks_.saveForSessionEnd();
            }
        });
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0) {
        qCWarning(lcApp) << "no self-pipe for SIGTERM and SIGINT:" << strerror(errno);
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationWatcher::drainSignals);
    signalWriteFd.store(pipe_[1]);
    // The watchdog sleeps in a blocking read; only the signal handler's end
    // must never block.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watchdogPipe_) == 0 &&
        ::fcntl(watchdogPipe_[1], F_SETFL, O_NONBLOCK) == 0) {
        watchdog_ = std::jthread([this](std::stop_token stop) { watch(stop); });
        watchdogWriteFd.store(watchdogPipe_[1]);
    } else {
        qCWarning(lcApp) << "no watchdog for SIGTERM and SIGINT:" << strerror(errno);
    }
    for (const int signal : watchedSignals) {
        setHandler(signal, onTerminationSignal);
    }
}

TerminationWatcher::~TerminationWatcher() {
    if (pipe_[1] < 0) {
        return;
    }
    for (const int signal : watchedSignals) {
        setHandler(signal, SIG_DFL);
    }
    signalWriteFd.store(-1);
    watchdogWriteFd.store(-1);
    if (watchdog_.joinable()) {
        watchdog_.request_stop();
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(watchdogPipe_[1], &stop, 1);
        watchdog_.join();
    }
    for (const int fd : {watchdogPipe_[0], watchdogPipe_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationWatcher::watch(std::stop_token stop) {
    char signal = 0;
    for (;;) {
        const ssize_t got = ::read(watchdogPipe_[0], &signal, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || signal == 0 || stop.stop_requested()) {
            return;
        }
        break;
    }
    const auto signalled = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    const bool answered = answeredChanged_.wait_until(lock, stop, signalled + answerLimit,
                                                      [this] { return answered_.load(); });
    if (stop.stop_requested()) {
        return;
    }
    if (answered) {
        // The quit is under way with limits of its own; this only ends one
        // that hangs past all of them.
        answeredChanged_.wait_until(lock, stop, signalled + quitLimit, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
        say("quillmere: the quit did not end in time; leaving without it.\n");
    } else {
        say("quillmere: the main thread did not take up the quit in time; leaving without it, with "
            "the draft as it was last saved.\n");
        lock.unlock();
        (void)SessionStore::waitForDraftWrites(std::chrono::milliseconds(800));
    }
    ::_exit(128 + signal);
}

void TerminationWatcher::markAnswered() {
    {
        std::scoped_lock lock(mutex_);
        answered_ = true;
    }
    answeredChanged_.notify_all();
}

void TerminationWatcher::terminate() {
    markAnswered();
    if (hooks_.terminate) {
        hooks_.terminate();
    }
}

void TerminationWatcher::drainSignals() {
    markAnswered();
    char buffer[64];
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
    // Leaving the event loop emits aboutToQuit, which runs the handler; the
    // program's main then returns normally.
    QCoreApplication::quit();
}
