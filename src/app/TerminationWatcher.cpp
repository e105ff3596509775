#include "app/TerminationWatcher.h"

#include "app/AppLogging.h"
#include "app/AppState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the self-pipe, read by the signal handler.
std::atomic<int> signalWriteFd{-1};

constexpr int watchedSignals[] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const int fd = signalWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // Non-blocking: a full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationWatcher::TerminationWatcher(AppState& state, QObject* parent) : QObject(parent), state_(&state) {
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
            if (state_) {
                state_->saveForSessionEnd();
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
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationWatcher::terminate() {
    if (state_) {
        state_->handleTermination();
    }
}

void TerminationWatcher::drainSignals() {
    char buffer[64];
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
    // Leaving the event loop emits aboutToQuit, which runs the handler; the
    // program's main then returns normally.
    QCoreApplication::quit();
}
