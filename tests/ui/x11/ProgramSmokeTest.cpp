// The real program on a real X server with a window manager and a tray.
#include "AppHarness.h"
#include "X11Desktop.h"
#include "ui/shell/TrayClick.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace {

using namespace X11Desktop;

const QString programClass = QStringLiteral("quillmere");
const QSize popupSize(360, 520);

// Every file and folder under the user's data and config folders, with
// their times, to tell whether a launch changed anything.
QStringList userFiles() {
    QStringList entries;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        QDirIterator it(qEnvironmentVariable(var), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath() + QLatin1Char(' ') +
                           QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
    }
    entries.sort();
    return entries;
}

class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!up()) {
            GTEST_SKIP() << "no X desktop: Xvfb, openbox, trayer, xdotool or xprop is missing";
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

TEST_F(ProgramOnDesktop, ASecondLaunchExitsAndLeavesTheFirstAlone) {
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
    QProcess second;
    second.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("already running")));
    EXPECT_EQ(userFiles(), before);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(trayIcon().has_value());
}

} // namespace
