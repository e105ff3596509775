// The real program on a real X server with a window manager and a tray.
#include "AppHarness.h"
#include "X11Desktop.h"
#include "support/QtPrinters.h"
#include "ui/shell/TrayClick.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

using namespace X11Desktop;

const QString programClass = QStringLiteral("quillmere");
const QSize popupSize(360, 520);

// Every file and folder under the user's data and config folders, files
// with their times, to tell whether a launch changed anything. The running
// instance's own log is left out: it logs what it does when its panel shows.
QStringList userFiles() {
    QStringList entries;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        QDirIterator it(qEnvironmentVariable(var), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == QLatin1String("session.log")) {
                continue;
            }
            entries << (it.fileInfo().isDir() ? it.filePath()
                                              : it.filePath() + QLatin1Char(' ') +
                                                    QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
        }
    }
    entries.sort();
    return entries;
}

// The program's running instances on this desktop, by process id: a
// relaunched one is no child of the test. They are told by the session bus,
// which is this desktop's own (a display number can be another desktop's
// too, made by another test run). Ended ones are left out.
QList<qint64> instancesOnThisDesktop() {
    const QString program = QFileInfo(QStringLiteral(QUILLMERE_PROGRAM)).canonicalFilePath();
    const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() != program) {
            continue;
        }
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(bus)) {
            pids << pid;
        }
    }
    return pids;
}

class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!up()) {
            GTEST_SKIP() << X11Desktop::whyNoDesktop;
        }
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 15000)) << "no tray icon appeared";
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            program.waitForFinished(10000);
        }
    }
    // The program's small window inside the tray.
    std::optional<Window> trayIcon() {
        for (const Window& window : visibleWindows(programClass)) {
            if (window.geometry.width() <= 64 && window.geometry.height() <= 64 && !window.geometry.isEmpty()) {
                return window;
            }
        }
        return std::nullopt;
    }
    std::optional<Window> popup() { return visibleOfSize(programClass, popupSize); }
    // The window once it is there (the tray may re-embed its icon for a
    // moment); empty after the wait when it never came.
    static Window waitFor(const std::function<std::optional<Window>()>& find) {
        std::optional<Window> found;
        waitUntil([&] { return (found = find()).has_value(); });
        return found.value_or(Window{});
    }

    QProcess program;
};

TEST_F(ProgramOnDesktop, TheTrayIconOpensThePopupUnderItAndASecondClickOrAClickElsewhereHidesIt) {
    const QRect icon = waitFor([&] { return trayIcon(); }).geometry;
    EXPECT_GE(icon.width(), 16);

    click(icon.center());
    ASSERT_TRUE(waitUntil([&] { return popup().has_value(); })) << "the popup did not open";
    const QRect placed = waitFor([&] { return popup(); }).geometry;
    // Under the icon (the tray is at the top right), within the screen.
    EXPECT_GE(placed.top(), icon.bottom());
    EXPECT_LE(placed.top(), icon.bottom() + 10);
    EXPECT_LE(placed.left(), icon.center().x());
    EXPECT_LE(placed.right(), 1279);

    click(icon.center());
    EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); })) << "a second click left the popup open";

    click(icon.center());
    ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }));
    // Once it has the focus, a click on another program's window takes the
    // focus away and hides it.
    const QString popupId = waitFor([&] { return popup(); }).id;
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == popupId;
    })) << "the popup did not get the focus";
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+40+300"),
                                             QStringLiteral("another program")});
    const QRect otherWindow = waitFor([] {
                                  const auto windows = visibleWindows(QStringLiteral("xmessage"));
                                  return windows.isEmpty() ? std::nullopt : std::optional(windows.constFirst());
                              }).geometry;
    ASSERT_FALSE(otherWindow.isEmpty()) << "the other program's window did not appear";
    click(otherWindow.topLeft() + QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); })) << "a click elsewhere left the popup open";
    other.kill();
    other.waitForFinished();
}

TEST_F(ProgramOnDesktop, EscClosesThePopupAndCtrlQEndsTheProgram) {
    const QPoint icon = waitFor([&] { return trayIcon(); }).geometry.center();
    click(icon);
    ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }));
    const QString popupId = waitFor([&] { return popup(); }).id;
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == popupId;
    }));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); })) << "Esc left the popup open";

    QThread::msleep(TrayClick::recentHideMs);
    click(icon);
    ASSERT_TRUE(waitUntil([&] { return popup().has_value(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = popup();
        return shown && run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == shown->id;
    }));
    key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(program.waitForFinished(10000)) << "Ctrl+Q did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(ProgramOnDesktop, ARightClickOnTheIconOpensItsMenuAlsoOverTheOpenPopup) {
    const QPoint icon = waitFor([&] { return trayIcon(); }).geometry.center();
    // The tray menu: the program's one window that is neither icon nor popup.
    const auto menu = [&]() -> std::optional<Window> {
        for (const Window& window : visibleWindows(programClass)) {
            if (window.geometry.width() > 64 && window.geometry.size() != popupSize) {
                return window;
            }
        }
        return std::nullopt;
    };
    for (const bool popupOpen : {false, true}) {
        SCOPED_TRACE(popupOpen ? "popup open" : "popup closed");
        if (popupOpen) {
            click(icon);
            ASSERT_TRUE(waitUntil([&] {
                const auto shown = popup();
                return shown && run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
                                        .trimmed() == shown->id;
            })) << "the popup did not open with the focus";
        }
        click(icon, 3);
        ASSERT_TRUE(waitUntil([&] { return menu().has_value(); }))
            << "one right click opened no menu";
        EXPECT_TRUE(waitUntil([&] { return !popup().has_value(); }))
            << "the popup stayed under the menu";
        // Still there once the program has dealt with the popup going.
        QThread::msleep(600);
        EXPECT_TRUE(menu().has_value()) << "the menu closed by itself";
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return !menu().has_value(); }));
        QThread::msleep(TrayClick::recentHideMs);
    }
    EXPECT_EQ(program.state(), QProcess::Running);
}

// The desktop's tray is dark (trayer tinted #303030) while the program is
// in its light appearance, whose glyph is drawn in black: the glyph must
// still be seen there, as pixels well apart from the tray's own colour.
TEST_F(ProgramOnDesktop, TheTrayGlyphShowsOnATrayDarkerThanTheProgramsAppearance) {
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_APPEARANCE"), QStringLiteral("light"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 15000));
    const QRect icon = waitFor([&] { return trayIcon(); }).geometry;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const auto lightness = [](QColor c) { return c.lightnessF(); };
    int apart = 0;
    ASSERT_TRUE(waitUntil([&] {
        // The glyph is drawn once the tray has embedded the icon.
        const QImage shot = screen->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage();
        const QColor tray = shot.pixelColor(0, 0);
        apart = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                apart += std::abs(lightness(shot.pixelColor(x, y)) - lightness(tray)) > 0.4 ? 1 : 0;
            }
        }
        return apart >= 20;
    })) << "only " << apart << " pixels of the glyph stand out from the tray";
}

TEST_F(ProgramOnDesktop, ABurstOfRelaunchCommandsStartsOneNewInstance) {
    ASSERT_EQ(instancesOnThisDesktop(), QList<qint64>{program.processId()});
    // Fifty from one connection, as one script sends them: they reach the
    // program together and are handled one after another in one go.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(bus.send(QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.oskel.quillmere"),
                                                        QStringLiteral("relaunch"))));
    }
    ASSERT_TRUE(program.waitForFinished(15000)) << "the program did not quit to relaunch";
    EXPECT_EQ(program.exitCode(), 0);

    // Each new instance waits a while for the old one's name before it gives
    // up, so every copy started is still there during this look.
    qsizetype most = 0;
    QList<qint64> running;
    waitUntil(
        [&] {
            running = instancesOnThisDesktop();
            most = std::max(most, running.size());
            return false;
        },
        3000);
    EXPECT_EQ(most, 1) << "copies started at once";
    EXPECT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 15000)) << "the new instance shows no tray icon";
    for (const qint64 pid : instancesOnThisDesktop()) {
        ::kill(pid_t(pid), SIGTERM);
    }
    EXPECT_TRUE(waitUntil([] { return instancesOnThisDesktop().isEmpty(); }, 15000));
}

TEST_F(ProgramOnDesktop, ASecondLaunchShowsTheFirstsPanelAndExitsWithoutTouchingAnything) {
    // The first instance's start-up work writes too; wait until it is done.
    QStringList before = userFiles();
    ASSERT_TRUE(waitUntil(
        [&] {
            QThread::msleep(500);
            const QStringList now = userFiles();
            const bool settled = now == before;
            before = now;
            return settled;
        },
        15000));
    ASSERT_FALSE(popup().has_value());
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch == 0 ? "panel hidden" : "panel already shown");
        QProcess second;
        second.start(QStringLiteral(QUILLMERE_PROGRAM), {});
        ASSERT_TRUE(second.waitForFinished(15000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("brought to the front")));
        // The first instance's popup, under its icon, with the focus.
        EXPECT_TRUE(waitUntil([&] {
            const auto shown = popup();
            return shown && run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() == shown->id;
        })) << "the running instance's panel did not come to the front";
    }
    EXPECT_EQ(userFiles(), before);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(trayIcon().has_value());
}

} // namespace
