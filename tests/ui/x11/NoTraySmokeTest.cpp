// A desktop without a tray (with-desktop.sh without trayer): the panel lives
// in its window and stays on screen whatever asks for the tray's popup, and a
// second launch of the real program brings that window back.
#include "AppHarness.h"
#include "X11Desktop.h"
#include "app/WindowController.h"
#include "support/QtPrinters.h"
#include "ui/shell/DesktopShell.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QThread>

namespace {

using namespace X11Desktop;
using Mode = AppState::WindowMode;

bool desktopWithoutTray() {
    return up() && QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QSystemTrayIcon::isSystemTrayAvailable();
}

QString focusedWindow() {
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

QQuickItem* itemNamed(QQuickWindow* window, const char* name) {
    for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
        if (item->objectName() == QLatin1String(name)) {
            return item;
        }
    }
    return nullptr;
}

class WithoutATray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopWithoutTray()) {
            GTEST_SKIP() << "needs an X desktop without a tray (Xvfb, openbox, xdotool, xprop)";
        }
        // The tray asked for, as the program asks for it.
        shell = std::make_shared<DesktopShell>();
        state = &harness.make([this](AppEnvironment& env) { env.shell = shell; });
        shell->attach(*state);
    }
    void TearDown() override {
        if (shell) {
            shell->shutDown();
        }
        harness.destroy();
    }
    bool panelOnScreen() const {
        return window && window->isVisible() && window->isExposed() &&
               shell->detached()->window() == window &&
               state->windows()->windowMode() != Mode::Popover;
    }

    AppHarness harness;
    std::shared_ptr<DesktopShell> shell;
    AppState* state = nullptr;
    QQuickWindow* window = nullptr;
};

TEST_F(WithoutATray, ThePanelStaysInItsWindowWhateverAsksForThePopup) {
    ASSERT_TRUE(state->windows()->trayMissing());
    ASSERT_NE(shell->detached(), nullptr) << "the panel did not open in its window";
    window = shell->detached()->window();
    ASSERT_TRUE(waitUntil([&] { return panelOnScreen(); }));
    QQuickItem* toPopup = itemNamed(window, "toPopoverButton");
    ASSERT_NE(toPopup, nullptr);
    EXPECT_FALSE(toPopup->isVisible()) << "the panel offers the tray it cannot go to";

    // The general tab's option, clicked with the pointer.
    state->windows()->openSettings(AppState::SettingsTab::General);
    QQuickWindow* settings =
        dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager())->window();
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed(); }));
    QQuickItem* option = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (option = itemNamed(settings, "windowMode0")) && option->width() > 0; }));
    EXPECT_FALSE(option->isEnabled());
    EXPECT_TRUE(itemNamed(settings, "windowModeNote")->isVisible());
    click(option->mapToGlobal(QPointF(option->width() / 2, option->height() / 2)).toPoint());
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(panelOnScreen());

    // The pin command and the panel menu's entry keep the window too.
    state->windows()->toggleDetachedWindow();
    EXPECT_TRUE(panelOnScreen());
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_TRUE(panelOnScreen());

    // A click on another program's window leaves it on screen, where the
    // tray's popup would have hidden.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+40+500"),
                                             QStringLiteral("another program")});
    std::optional<Window> otherWindow;
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = visibleWindows(QStringLiteral("xmessage"));
        otherWindow = windows.isEmpty() ? std::nullopt : std::optional(windows.constFirst());
        return otherWindow.has_value();
    }));
    click(otherWindow->geometry.topLeft() + QPoint(10, 10));
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(panelOnScreen());
    other.kill();
    other.waitForFinished();
}

TEST(ProgramWithoutATray, ASecondLaunchBringsTheRunningPanelWindowBack) {
    if (!desktopWithoutTray()) {
        GTEST_SKIP() << "needs an X desktop without a tray (Xvfb, openbox, xdotool, xprop)";
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto panel = [] {
        for (const Window& window : visibleWindows(QStringLiteral("quillmere"))) {
            if (window.geometry.width() >= 360 && window.geometry.height() >= 420) {
                return std::optional(window);
            }
        }
        return std::optional<Window>();
    };
    std::optional<Window> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = panel()).has_value(); }, 15000))
        << "the panel's window did not open";

    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), shown->id});
    ASSERT_TRUE(waitUntil([&] { return !panel().has_value(); })) << "the window did not minimise";

    QProcess second;
    second.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const auto back = panel();
        return back && back->id == shown->id && focusedWindow() == back->id;
    })) << "the running instance's window did not come back to the front";
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
