#pragma once

// The real program as a user runs it, on the private desktop, session bus,
// home and sound server of one test: its settings written as a user's
// preferences file would hold them, started and stopped by the command
// signals, and read back through its session log, draft and history files.
#include "data/SavedSession.h"
#include "ui/x11/X11Desktop.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class ProgramRun {
public:
    // One message of the session log and when this test first saw it.
    struct LogEntry {
        QString message;
        double seenAt = 0; // seconds since the Unix epoch
    };

    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The remote recogniser at `address`, as the settings window stores it.
    static void useRemoteRecognizer(const QString& address);

    // Launches the program and waits until it is up: its tray icon shows,
    // so its state exists and listens to the commands.
    bool launch(QString* why);
    bool running() const { return program_.state() != QProcess::NotRunning; }
    // The program's icon in the tray, once it shows.
    static std::optional<X11Desktop::Window> trayIcon();

    // The panel, opened from the tray icon when it is not shown yet.
    std::optional<X11Desktop::Window> openPanel();
    // What the window shows now, as the X server has it.
    static QImage grab(const X11Desktop::Window& window);

    // Sends one command signal as `dbus-send` does.
    bool command(const QString& name) const;
    // Starts a session by the start command and waits until capture runs;
    // false with the log's last lines when it did not.
    bool startSession(QString* why);
    // Ends the program as the desktop does (SIGTERM) and waits for it.
    bool quit();

    // Reads new session-log messages, stamping each with the time it was
    // first seen; every wait below does this as it polls.
    void poll();
    const QList<LogEntry>& log() const { return log_; }
    // The messages that start with `prefix`, in order.
    QList<LogEntry> logged(const QString& prefix) const;
    QString logTail(int lines = 30) const;
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Follows the log for this long.
    void pause(std::chrono::milliseconds duration) {
        waitUntil([] { return false; }, duration);
    }
    bool waitForLogged(const QString& prefix, int count, std::chrono::milliseconds timeout);

    // The draft as it is on disk now, when there is one that reads.
    static std::optional<SavedSession> draft();
    // Every session in the history folder.
    static QList<SavedSession> history();

private:
    QProcess program_;
    QList<LogEntry> log_;
    qint64 logOffset_ = 0;
    QByteArray partialLine_;
};

// Seconds since the Unix epoch, as the endpoint's log counts them.
double epochSeconds();
