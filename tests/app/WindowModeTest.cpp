#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/WindowController.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Mode = AppState::WindowMode;
using Tab = AppState::SettingsTab;

// A state on the recording shell whose popup "is shown" until dismissed and
// sits at (40, 30); every popup call lands in the shell's log too.
class WindowModes : public ::testing::Test {
protected:
    void SetUp() override {
        state = &harness.make();
        state->windows()->popoverDismissHandler = [this]() -> std::optional<QPoint> {
            harness.shell->log.push_back(QStringLiteral("dismiss popup"));
            if (!popupShown) {
                return std::nullopt;
            }
            popupShown = false;
            return QPoint(40, 30);
        };
        state->windows()->popoverShowHandler = [this] {
            popupShown = true;
            harness.shell->log.push_back(QStringLiteral("show popup"));
        };
    }
    QStringList takeLog() { return std::exchange(harness.shell->log, {}); }

    AppHarness harness;
    AppState* state = nullptr;
    bool popupShown = false;
};

TEST_F(WindowModes, ThePinCommandAlternatesBetweenTheLastDetachedModeAndThePopup) {
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating);
        popupShown = false;
        Preferences::setValue(QStringLiteral("detachedAlwaysOnTop"), floating);
        AppStateTestAccess::setDetachedAlwaysOnTop(*state, floating);
        const QString shown = floating ? QStringLiteral("show detached floating") : QStringLiteral("show detached normal");
        const Mode detached = floating ? Mode::Floating : Mode::Normal;

        state->windows()->toggleDetachedWindow();
        EXPECT_EQ(state->windows()->windowMode(), detached);
        state->windows()->toggleDetachedWindow();
        EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
        state->windows()->toggleDetachedWindow();
        EXPECT_EQ(state->windows()->windowMode(), detached);
        QStringList expected{QStringLiteral("dismiss popup"), shown, QStringLiteral("close detached"),
                             QStringLiteral("show popup"), QStringLiteral("dismiss popup"),
                             shown + QStringLiteral(" anchor=(40,30)")};
        QStringList log = takeLog();
        log.removeAll(QStringLiteral("make panel controller"));
        EXPECT_EQ(log, expected);
        EXPECT_EQ(state->windows()->detachedAlwaysOnTop(), floating);
        state->windows()->setWindowMode(Mode::Popover);
        takeLog();
    }
    // The controller is made once and kept.
    EXPECT_EQ(harness.shell->log.count(QStringLiteral("make panel controller")), 0);
}

TEST_F(WindowModes, DetachingRemembersTheLevelAndTheSettingsWindowFollowsIt) {
    state->windows()->openSettings(Tab::Audio);
    takeLog();

    state->windows()->setWindowMode(Mode::Floating);
    EXPECT_TRUE(state->windows()->detachedAlwaysOnTop());
    EXPECT_TRUE(Preferences::value(QStringLiteral("detachedAlwaysOnTop")).toBool());
    EXPECT_EQ(harness.shell->settingsFloating, true);

    state->windows()->setWindowMode(Mode::Normal);
    EXPECT_FALSE(state->windows()->detachedAlwaysOnTop());
    EXPECT_FALSE(Preferences::value(QStringLiteral("detachedAlwaysOnTop")).toBool());

    state->windows()->setWindowMode(Mode::Floating);
    state->windows()->setWindowMode(Mode::Popover);
    // The remembered level survives the return to the popup.
    EXPECT_TRUE(state->windows()->detachedAlwaysOnTop());
    const QStringList expected{
        QStringLiteral("dismiss popup"), QStringLiteral("make panel controller"),
        QStringLiteral("show detached floating"), QStringLiteral("settings floating"),
        QStringLiteral("dismiss popup"), QStringLiteral("show detached normal"), QStringLiteral("settings normal"),
        QStringLiteral("dismiss popup"), QStringLiteral("show detached floating"), QStringLiteral("settings floating"),
        QStringLiteral("close detached"), QStringLiteral("settings normal"), QStringLiteral("show popup")};
    EXPECT_EQ(takeLog(), expected);
}

TEST_F(WindowModes, ChoosingTheCurrentModeAgainShowsItsWindowAgain) {
    state->windows()->setWindowMode(Mode::Normal);
    takeLog();
    state->windows()->setWindowMode(Mode::Normal);
    state->windows()->setWindowMode(Mode::Popover);
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("dismiss popup"), QStringLiteral("show detached normal"),
                                      QStringLiteral("close detached"), QStringLiteral("show popup"),
                                      QStringLiteral("show popup")}));
}

TEST_F(WindowModes, AUserCloseReturnsToThePopupModeWithoutShowingIt) {
    state->windows()->openSettings(Tab::General);
    state->windows()->setWindowMode(Mode::Floating);
    takeLog();

    harness.shell->detachedWindowOpen = false; // the user closed it
    state->windows()->panelDidClose();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
    EXPECT_FALSE(popupShown);
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("settings normal")});
    // The level last chosen stays for the next detach.
    EXPECT_TRUE(state->windows()->detachedAlwaysOnTop());
}

TEST_F(WindowModes, SettingsOpenOnTheirTabAtTheLevelOfTheMode) {
    state->windows()->openSettings(Tab::AI);
    EXPECT_EQ(state->windows()->activeSettingsTab(), Tab::AI);
    state->windows()->setWindowMode(Mode::Floating);
    state->windows()->openSettings(Tab::General);
    EXPECT_EQ(state->windows()->activeSettingsTab(), Tab::General);
    state->windows()->setWindowMode(Mode::Popover);
    state->windows()->openSettings(Tab::Domain);
    QStringList log = takeLog();
    log = log.filter(QStringLiteral("settings"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("show settings ai"),
                                QStringLiteral("settings floating"), QStringLiteral("show settings general floating"),
                                QStringLiteral("settings normal"), QStringLiteral("show settings domain")}));
}

TEST_F(WindowModes, WithoutATrayThePanelNeverGoesIntoThePopup) {
    // The shell found no tray and opened the panel in its window.
    AppStateTestAccess::setTrayMissing(*state, true);
    state->windows()->setWindowMode(Mode::Floating);
    takeLog();
    // Every way back to the popup (the general tab, the panel's menu, the pin
    // command) keeps the window, at the level last chosen, and raises it.
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_EQ(state->windows()->windowMode(), Mode::Floating);
    state->windows()->setWindowMode(Mode::Normal);
    state->windows()->toggleDetachedWindow();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Normal);
    EXPECT_FALSE(popupShown);
    QStringList log = takeLog();
    log.removeAll(QStringLiteral("dismiss popup"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("show detached floating"), QStringLiteral("show detached normal"),
                                QStringLiteral("show detached normal")}));
}

TEST(WindowModesHeadless, WithoutAShellTheModeStillChanges) {
    AppHarness harness;
    AppState& state = harness.make([](AppEnvironment& env) { env.shell.reset(); });
    state.windows()->setWindowMode(Mode::Floating);
    EXPECT_EQ(state.windows()->windowMode(), Mode::Floating);
    EXPECT_FALSE(state.windows()->ensurePanelController().hasWindow());
    state.windows()->openSettings(Tab::Domain);
    EXPECT_EQ(state.windows()->activeSettingsTab(), Tab::Domain);
    state.windows()->panelDidClose();
    EXPECT_EQ(state.windows()->windowMode(), Mode::Popover);
}

} // namespace
