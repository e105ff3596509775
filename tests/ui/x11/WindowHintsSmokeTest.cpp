// The shell's windows on a real X server: the hints a floating window sets,
// and what normal mode takes back.
#include "X11Desktop.h"
#include "app/WindowController.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

using namespace X11Desktop;
using Mode = AppState::WindowMode;

// Switches the panel between its window modes and checks what the window manager made of it. The
// modes are set through the shell's window controller, while the stacking and desktop hints are
// read back from the X server with xprop, so a flag held only inside Qt would not satisfy a test.
// Positions are taken from Qt's frame geometry, which means something only after the window
// manager has framed the window. Hints and moves arrive asynchronously, so the tests poll for
// them.
class WindowHints : public ShellFixture<> {
protected:
    void SetUp() override {
        if (!hostsThisProgram()) {
            GTEST_SKIP() << whyNoDesktop;
        }
        makeWithShell();
    }
    static QString idOf(QWindow* window) { return QString::number(window->winId()); }
    static bool above(QWindow* window) {
        // xprop lists all states on one line, separated by commas, so the state is searched for
        // within it. A window without the property counts as not above.
        return property(idOf(window), QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    }
    static QString desktop(QWindow* window) {
        const QString line = property(idOf(window), QStringLiteral("_NET_WM_DESKTOP"));
        // Turns "_NET_WM_DESKTOP(CARDINAL) = 0" into "0". Without an equals sign, as when the
        // property is not set, the result is empty and matches neither value the test looks for.
        return line.section(QLatin1Char('='), 1).trimmed();
    }
};

TEST_F(WindowHints, FloatingIsAboveOnEveryDesktopAndNormalTakesBothBackInPlace) {
    state->windows()->setWindowMode(Mode::Floating);
    QQuickWindow* window = shell->detached()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    // 4294967295 is 0xFFFFFFFF, the value that puts a window on all desktops.
    EXPECT_TRUE(waitUntil([&] { return above(window) && desktop(window) == QLatin1String("4294967295"); }))
        << property(idOf(window), QStringLiteral("_NET_WM_STATE")).toStdString() << " desktop "
        << desktop(window).toStdString();

    // Somewhere of the user's choosing, once the window manager framed it.
    ASSERT_TRUE(waitUntil([&] { return !window->frameMargins().isNull(); }));
    window->setFramePosition(QPoint(200, 150));
    ASSERT_TRUE(waitUntil([&] { return window->framePosition() == QPoint(200, 150); }));
    // Taken after the move has been confirmed, so that the comparison at the end is with the
    // user's place and not the initial one.
    const QRect placed = window->frameGeometry();
    state->windows()->setWindowMode(Mode::Normal);
    // The same window object must be kept; a new one would lose the place the user gave it.
    EXPECT_EQ(shell->detached()->window(), window);
    EXPECT_TRUE(waitUntil([&] { return !above(window) && desktop(window) == QLatin1String("0"); }))
        << property(idOf(window), QStringLiteral("_NET_WM_STATE")).toStdString() << " desktop "
        << desktop(window).toStdString();
    // Lets Qt take in move events still queued from the mode change, which could otherwise hide a
    // jump.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frameGeometry().topLeft(), placed.topLeft());
}

TEST_F(WindowHints, ANewDetachedWindowSitsSixteenInFromTheTopRightWithItsFrame) {
    state->windows()->setWindowMode(Mode::Normal);
    QQuickWindow* window = shell->detached()->window();
    // Until the frame is known, the frame geometry equals the bare window, and the check below
    // would measure without the title bar.
    ASSERT_TRUE(waitUntil([&] { return window->isExposed() && window->frameMargins().top() > 0; }))
        << "the window manager gave the window no frame";
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(waitUntil([&] {
        const QRect frame = window->frameGeometry();
        // QRect::right() is the last pixel inside, so in an area of x 0 to 1279 starting at y 0
        // the frame must end at x 1263 and begin at y 16.
        return frame.right() == available.right() - 16 && frame.top() == available.top() + 16;
    })) << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
}

TEST_F(WindowHints, TheSettingsWindowFloatsExactlyWhileThePanelDoes) {
    state->windows()->setWindowMode(Mode::Floating);
    state->windows()->openSettings(AppState::SettingsTab::General);
    auto* manager = dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager());
    QQuickWindow* settings = manager->window();
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed(); }));
    // Seeing the hint set first gives the later checks for its absence their meaning, since
    // above() is also false for a window that never had it.
    EXPECT_TRUE(waitUntil([&] { return above(settings); }));
    state->windows()->setWindowMode(Mode::Normal);
    EXPECT_TRUE(waitUntil([&] { return !above(settings); }));
    // The settings window stays open across these switches, so it has to follow each change while
    // shown, not just take the mode it was opened in.
    state->windows()->setWindowMode(Mode::Floating);
    EXPECT_TRUE(waitUntil([&] { return above(settings); }));
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_TRUE(waitUntil([&] { return !above(settings); }));
}

} // namespace
