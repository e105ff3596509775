/*
 * Drives a WindowController between its popup, normal and floating modes and checks the state it
 * ends in as well as the order of the window calls it makes. The fixture's hooks give it the
 * windows of a RecordingShell, and its popup handlers write to the same log, so calls on the
 * popup, the panel window and the settings window compare as one sequence. Taking the log empties
 * it, so an expectation covers what happened since the last take. The detached window's level
 * reaches a new controller through a stored preference, which is removed before a fixture test
 * makes its first controller.
 */
#include "AppFakes.h"
#include "app/ShellPort.h"
#include "app/WindowController.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Mode = WindowController::WindowMode;
using Tab = WindowController::SettingsTab;
using Section = WindowController::SettingsSection;

// Must be the key the controller itself uses: the tests write the level here before making a
// controller and read it back after a mode change.
const QString onTopKey = QStringLiteral("detachedAlwaysOnTop");

// The window modes on their own, on the recording shell's windows; the
// popup "is shown" until dismissed and sits at (40, 30), and every popup
// call lands in the shell's log too.
class WindowModes : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before make(), because the controller picks up the stored level while it is
        // made; a level left by an earlier test would otherwise become this test's starting point.
        Preferences::remove(onTopKey);
        make();
    }
    // A controller as the program makes it at launch, reading the level the
    // detached window had last time.
    void make() {
        windows = std::make_unique<WindowController>(WindowController::Hooks{
            .makePanelController = [this] { return shell.makePanelController(); },
            .makeWindowManager = [this] { return shell.makeWindowManager(); },
            .settingsOpening = [this] { ++settingsOpenings; }});
        // The handlers belong to one controller, so every make() sets them again. The point
        // returned here becomes the anchor of the detached window; an empty result means it is
        // shown without one.
        windows->popoverDismissHandler = [this]() -> std::optional<QPoint> {
            // Logged before the check, so an attempt to dismiss a popup that is not shown appears
            // in the log too.
            shell.log.push_back(QStringLiteral("dismiss popup"));
            if (!popupShown) {
                return std::nullopt;
            }
            popupShown = false;
            return QPoint(40, 30);
        };
        windows->popoverShowHandler = [this] {
            popupShown = true;
            shell.log.push_back(QStringLiteral("show popup"));
        };
    }
    QStringList takeLog() { return std::exchange(shell.log, {}); }

    // Declared before the controller so that it is destroyed after it: the hooks and the windows
    // they make refer to this shell.
    RecordingShell shell;
    std::unique_ptr<WindowController> windows;
    bool popupShown = false;
    int settingsOpenings = 0;
};

// Three toggles go from the popup to the window, back, and to the window again. The popup is
// hidden at the first, so that window has no anchor; the second shows the popup, so the third
// dismisses it and passes on (40,30).
TEST_F(WindowModes, ThePinCommandAlternatesBetweenTheLastDetachedModeAndThePopup) {
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating);
        // The end of the previous round leaves the popup shown; without this reset the second
        // round's first detach would carry an anchor.
        popupShown = false;
        Preferences::setValue(onTopKey, floating);
        make();
        EXPECT_EQ(windows->detachedAlwaysOnTop(), floating);
        const QString shown = floating ? QStringLiteral("show detached floating")
                                       : QStringLiteral("show detached normal");
        const Mode detached = floating ? Mode::Floating : Mode::Normal;

        windows->toggleDetachedWindow();
        EXPECT_EQ(windows->windowMode(), detached);
        windows->toggleDetachedWindow();
        EXPECT_EQ(windows->windowMode(), Mode::Popover);
        windows->toggleDetachedWindow();
        EXPECT_EQ(windows->windowMode(), detached);
        QStringList expected{
            QStringLiteral("dismiss popup"),  shown,
            QStringLiteral("close detached"), QStringLiteral("show popup"),
            QStringLiteral("dismiss popup"),  shown + QStringLiteral(" anchor=(40,30)")};
        QStringList log = takeLog();
        // The panel's window controller is made once, when first needed, and kept.
        EXPECT_EQ(log.removeAll(QStringLiteral("make panel controller")), 1);
        EXPECT_EQ(log, expected);
        EXPECT_EQ(windows->detachedAlwaysOnTop(), floating);
        // The shell is kept between rounds while the controller is replaced, so the window is
        // closed and the log emptied before the next one starts.
        windows->setWindowMode(Mode::Popover);
        takeLog();
    }
}

TEST_F(WindowModes, DetachingRemembersTheLevelAndTheSettingsWindowFollowsIt) {
    windows->openSettings(Tab::Audio);
    // Drops the entries of the opening itself, among them the making of the window manager, which
    // the list below does not expect.
    takeLog();

    windows->setWindowMode(Mode::Floating);
    EXPECT_TRUE(windows->detachedAlwaysOnTop());
    EXPECT_TRUE(Preferences::value(onTopKey).toBool());
    EXPECT_EQ(shell.settingsFloating, true);

    windows->setWindowMode(Mode::Normal);
    EXPECT_FALSE(windows->detachedAlwaysOnTop());
    EXPECT_FALSE(Preferences::value(onTopKey).toBool());

    windows->setWindowMode(Mode::Floating);
    windows->setWindowMode(Mode::Popover);
    // The remembered level survives the return to the popup.
    EXPECT_TRUE(windows->detachedAlwaysOnTop());
    // In each detach the popup goes first, then the panel window is shown, then the settings
    // window changes level. On the way back the settings turn normal although the remembered level
    // is still floating: they follow the mode, not the memory.
    const QStringList expected{QStringLiteral("dismiss popup"),
                               QStringLiteral("make panel controller"),
                               QStringLiteral("show detached floating"),
                               QStringLiteral("settings floating"),
                               QStringLiteral("dismiss popup"),
                               QStringLiteral("show detached normal"),
                               QStringLiteral("settings normal"),
                               QStringLiteral("dismiss popup"),
                               QStringLiteral("show detached floating"),
                               QStringLiteral("settings floating"),
                               QStringLiteral("close detached"),
                               QStringLiteral("settings normal"),
                               QStringLiteral("show popup")};
    EXPECT_EQ(takeLog(), expected);
}

TEST_F(WindowModes, ChoosingTheCurrentModeAgainShowsItsWindowAgain) {
    windows->setWindowMode(Mode::Normal);
    takeLog();
    windows->setWindowMode(Mode::Normal);
    // The first return closes the window and shows the popup; the second finds nothing to close
    // and only shows the popup again, hence two "show popup" entries in a row.
    windows->setWindowMode(Mode::Popover);
    windows->setWindowMode(Mode::Popover);
    EXPECT_EQ(takeLog(),
              (QStringList{QStringLiteral("dismiss popup"), QStringLiteral("show detached normal"),
                           QStringLiteral("close detached"), QStringLiteral("show popup"),
                           QStringLiteral("show popup")}));
}

TEST_F(WindowModes, AUserCloseReturnsToThePopupModeWithoutShowingIt) {
    windows->openSettings(Tab::General);
    windows->setWindowMode(Mode::Floating);
    takeLog();

    // The flag is set directly because closing through the controller would log "close detached",
    // and the test needs a log in which the controller closed nothing.
    shell.detachedWindowOpen = false; // the user closed it
    windows->panelDidClose();
    EXPECT_EQ(windows->windowMode(), Mode::Popover);
    EXPECT_FALSE(popupShown);
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("settings normal")});
    // The level last chosen stays for the next detach.
    EXPECT_TRUE(windows->detachedAlwaysOnTop());
}

TEST_F(WindowModes, SettingsOpenOnTheirTabAtTheLevelOfTheMode) {
    windows->openSettings(Tab::AI);
    EXPECT_EQ(windows->activeSettingsTab(), Tab::AI);
    windows->setWindowMode(Mode::Floating);
    windows->openSettings(Tab::General);
    EXPECT_EQ(windows->activeSettingsTab(), Tab::General);
    windows->setWindowMode(Mode::Popover);
    windows->openSettings(Tab::Domain);
    QStringList log = takeLog();
    // Keeps the entries containing "settings", which leaves out the panel, the popup and "make
    // window manager".
    log = log.filter(QStringLiteral("settings"));
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("show settings ai"), QStringLiteral("settings floating"),
                       QStringLiteral("show settings general floating"),
                       QStringLiteral("settings normal"), QStringLiteral("show settings domain")}));
}

TEST_F(WindowModes, WithoutATrayThePanelNeverGoesIntoThePopup) {
    // The shell finds no tray: the panel comes out of the popup into its window.
    windows->setTrayMissing();
    EXPECT_TRUE(windows->trayMissing());
    EXPECT_EQ(windows->windowMode(), Mode::Normal);
    EXPECT_TRUE(shell.detachedWindowOpen);
    windows->setWindowMode(Mode::Floating);
    takeLog();
    // Every way back to the popup (the general tab, the panel's menu, the pin
    // command) keeps the window, at the level last chosen, and raises it.
    windows->setWindowMode(Mode::Popover);
    EXPECT_EQ(windows->windowMode(), Mode::Floating);
    // Makes normal the level last chosen, so the toggle that follows, which would lead to the
    // popup, must show the normal window again.
    windows->setWindowMode(Mode::Normal);
    windows->toggleDetachedWindow();
    EXPECT_EQ(windows->windowMode(), Mode::Normal);
    EXPECT_FALSE(popupShown);
    QStringList log = takeLog();
    // Popup dismissals are left out of the comparison; what counts is that each of the three
    // requests ended in showing the window.
    log.removeAll(QStringLiteral("dismiss popup"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("show detached floating"),
                                QStringLiteral("show detached normal"),
                                QStringLiteral("show detached normal")}));
}

TEST_F(WindowModes, ASectionAskedForIsTakenOnceAndWhatTheSettingsShowIsReadAgainFirst) {
    int requests = 0;
    // Connected without a context object, the lambda runs directly inside the emitting call, so
    // the count can be read as soon as openSettings() returns.
    QObject::connect(windows.get(), &WindowController::settingsSectionRequested,
                     [&] { ++requests; });
    windows->openSettings(Tab::Audio, Section::RemoteEngine);
    EXPECT_EQ(settingsOpenings, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(windows->activeSettingsTab(), Tab::Audio);
    EXPECT_EQ(windows->takeSettingsSection(), int(Section::RemoteEngine));
    EXPECT_EQ(windows->takeSettingsSection(), int(Section::None));

    // A plain opening asks for no section; the settings switching tabs
    // themselves read nothing again.
    windows->openSettings(Tab::General);
    // Changes the tab without the opening hook: the count of 2 below comes from the two
    // openSettings() calls alone.
    windows->selectSettingsTab(Tab::Domain);
    EXPECT_EQ(settingsOpenings, 2);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(windows->activeSettingsTab(), Tab::Domain);
    EXPECT_EQ(windows->takeSettingsSection(), int(Section::None));
}

// Without a shell (no hooks, or hooks that make no window, as a state run
// headless has) the modes still change, with nothing to show.
TEST(WindowModesHeadless, WithoutAShellTheModeStillChanges) {
    // The first entry sets no hook at all; the second has factories that return null. Both must
    // leave the controller usable.
    const WindowController::Hooks headless[] = {
        {},
        {.makePanelController = [] { return std::unique_ptr<PanelWindowController>(); },
         .makeWindowManager = [] { return std::unique_ptr<SettingsWindowHost>(); },
         .settingsOpening = {}},
    };
    for (const auto& hooks : headless) {
        WindowController windows(hooks);
        windows.setWindowMode(Mode::Floating);
        EXPECT_EQ(windows.windowMode(), Mode::Floating);
        // Even here the ensure call returns a reference that can be asked for its window, so
        // callers need no null check.
        EXPECT_FALSE(windows.ensurePanelController().hasWindow());
        windows.openSettings(Tab::Domain);
        EXPECT_EQ(windows.activeSettingsTab(), Tab::Domain);
        EXPECT_FALSE(windows.ensureWindowManager().hasSettingsWindow());
        windows.panelDidClose();
        EXPECT_EQ(windows.windowMode(), Mode::Popover);
    }
}

} // namespace
