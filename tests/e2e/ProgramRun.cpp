#include "e2e/ProgramRun.h"

#include "data/DataFolder.h"
#include "data/Preferences.h"
#include "data/SessionStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

using namespace std::chrono_literals;

double epochSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

ProgramRun::~ProgramRun() {
    if (running()) {
        program_.kill();
        program_.waitForFinished(5000);
    }
}

void ProgramRun::useRemoteRecognizer(const QString& address) {
    const auto settings = Preferences::open();
    settings->setValue(QStringLiteral("asrBackend"), QStringLiteral("remote"));
    settings->setValue(QStringLiteral("remoteASRURL"), address);
    settings->setValue(QStringLiteral("remoteASRModel"), QStringLiteral("whisper-1"));
    settings->sync();
}

bool ProgramRun::launch(QString* why) {
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    // Colours that tests can look for, whatever the desktop prefers.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_APPEARANCE"), QStringLiteral("light"));
    program_.setProcessEnvironment(environment);
    program_.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    if (!program_.waitForStarted(10000)) {
        *why = QStringLiteral("the program did not start: ") + program_.errorString();
        return false;
    }
    const auto trayIcon = [] {
        for (const X11Desktop::Window& window :
             X11Desktop::visibleWindows(QStringLiteral("quillmere"))) {
            const QRect g = window.geometry;
            if (!g.isEmpty() && g.width() <= 64 && g.height() <= 64) {
                return true;
            }
        }
        return false;
    };
    if (!waitUntil([&] { return trayIcon() || !running(); }, 60s) || !running()) {
        *why = running() ? QStringLiteral("no tray icon appeared within a minute")
                         : QStringLiteral("the program ended at launch");
        return false;
    }
    return true;
}

std::optional<X11Desktop::Window> ProgramRun::trayIcon() {
    for (const X11Desktop::Window& window :
         X11Desktop::visibleWindows(QStringLiteral("quillmere"))) {
        const QRect g = window.geometry;
        if (!g.isEmpty() && g.width() <= 64 && g.height() <= 64) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<X11Desktop::Window> ProgramRun::openPanel() {
    const auto find = [] {
        return X11Desktop::visibleOfSize(QStringLiteral("quillmere"), QSize(360, 520));
    };
    std::optional<X11Desktop::Window> panel = find();
    if (!panel) {
        const auto icon = trayIcon();
        if (!icon) {
            return std::nullopt;
        }
        X11Desktop::click(icon->geometry.center());
        waitUntil([&] { return (panel = find()).has_value(); }, 10s);
        // Let it finish drawing before anyone looks at it.
        pause(500ms);
    }
    return panel;
}

QImage ProgramRun::grab(const X11Desktop::Window& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(WId(window.id.toULongLong())).toImage() : QImage();
}

bool ProgramRun::command(const QString& name) const {
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/"),
                QStringLiteral("com.oskel.quillmere.") + name});
    return send.waitForFinished(10000) && send.exitStatus() == QProcess::NormalExit &&
           send.exitCode() == 0;
}

bool ProgramRun::startSession(QString* why) {
    const auto started = [&] { return !logged(QStringLiteral("capture started (")).isEmpty(); };
    // Starting twice does nothing, so a command that came too early is
    // simply sent again.
    for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
        if (!command(QStringLiteral("start"))) {
            *why = QStringLiteral("dbus-send failed");
            return false;
        }
        waitUntil(started, 4s);
    }
    if (!started()) {
        *why = QStringLiteral("no capture started; the session log ends:\n") + logTail();
        return false;
    }
    return true;
}

bool ProgramRun::quit() {
    if (!running()) {
        return true;
    }
    program_.terminate();
    return program_.waitForFinished(20000) && program_.exitStatus() == QProcess::NormalExit;
}

void ProgramRun::poll() {
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= logOffset_ || !file.seek(logOffset_)) {
        return;
    }
    const QByteArray added = file.readAll();
    logOffset_ += added.size();
    QByteArray text = partialLine_ + added;
    const qsizetype lastEnd = text.lastIndexOf('\n');
    partialLine_ = text.mid(lastEnd + 1);
    text.truncate(lastEnd + 1);
    static const QRegularExpression dated(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 )"));
    const double now = epochSeconds();
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty()) {
            log_.append({QString::fromUtf8(line).remove(dated), now});
        }
    }
}

QList<ProgramRun::LogEntry> ProgramRun::logged(const QString& prefix) const {
    QList<LogEntry> found;
    for (const LogEntry& entry : log_) {
        if (entry.message.startsWith(prefix)) {
            found.append(entry);
        }
    }
    return found;
}

QString ProgramRun::logTail(int lines) const {
    QStringList tail;
    for (qsizetype i = log_.size() - 1; i >= 0 && tail.size() < lines; --i) {
        // The detector's timing, twice a second, would drown the rest.
        if (!log_[i].message.startsWith(QLatin1String("vad: "))) {
            tail.prepend(log_[i].message);
        }
    }
    return tail.join(QLatin1Char('\n'));
}

bool ProgramRun::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    for (;;) {
        poll();
        if (done()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(30);
    }
}

bool ProgramRun::waitForLogged(const QString& prefix, int count,
                               std::chrono::milliseconds timeout) {
    return waitUntil([&] { return logged(prefix).size() >= count; }, timeout);
}

std::optional<SavedSession> ProgramRun::draft() {
    QFile file(DataFolder::filePath(QStringLiteral("active_draft.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    auto session = SavedSession::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    return session ? std::optional(std::move(*session)) : std::nullopt;
}

QList<SavedSession> ProgramRun::history() {
    return SessionStore::loadAll();
}
