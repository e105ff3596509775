// The panel's spinners in the shell's real popup, offscreen under the
// software renderer: one steps a few times a second while it can be seen,
// the window is drawn no more often than that, and nothing steps or draws
// once the spinner or its window is hidden.
#include "AppStateTestAccess.h"
#include "app/WindowController.h"
#include "ui/components/StepClock.h"
#include "ui/shell/PopupController.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

namespace {

using Phase = AppState::Phase;

class PanelAnimation : public ShellFixture<> {
protected:
    void SetUp() override { makeWithShell(); }

    QQuickWindow* showPopup() {
        state->windows()->setWindowMode(AppState::WindowMode::Popover);
        QQuickWindow* window = shell->popup()->ensureWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QObject::connect(window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        return window;
    }
    static QList<StepClock*> running(QQuickWindow* window) {
        QList<StepClock*> clocks = window->findChildren<StepClock*>();
        clocks.removeIf([](const StepClock* clock) { return !clock->running(); });
        return clocks;
    }
    // Frames drawn while the event loop runs for `milliseconds`.
    int framesDuring(int milliseconds) {
        const int before = frames;
        QTest::qWait(milliseconds);
        return frames - before;
    }

    int frames = 0;
};

TEST_F(PanelAnimation, ListeningSpinnerStepsOnlyWhileItCanBeSeen) {
    state->session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    QQuickWindow* window = showPopup();
    ASSERT_TRUE(waitUntil([&] { return running(window).size() == 1; }, 2000));
    StepClock* clock = running(window).front();
    const int first = clock->step();
    EXPECT_TRUE(waitUntil([&] { return clock->step() != first; }, 2000));

    // A continuous animation redraws as fast as the loop turns (well over a
    // hundred frames a second here); the spinner's steps come ten a second.
    QTest::qWait(300);
    EXPECT_LE(framesDuring(1000), 15);

    // The placeholder goes with the phase: its clock stops.
    state->session()->assignPhase(Phase::Idle, AppStateTestAccess::key());
    EXPECT_TRUE(waitUntil([&] { return running(window).isEmpty(); }, 2000));
    // What the phase change itself redraws may come late on a busy machine;
    // a clock still stepping would never leave half a second without a frame.
    EXPECT_TRUE(waitUntil([&] { return framesDuring(500) == 0; }, 10000));

    // Back to listening, then the popup hides: nothing steps behind it.
    state->session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    ASSERT_TRUE(waitUntil([&] { return running(window).size() == 1; }, 2000));
    shell->popup()->hide();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(running(window).isEmpty());
    const int hiddenStep = clock->step();
    EXPECT_EQ(framesDuring(500), 0);
    EXPECT_EQ(clock->step(), hiddenStep);

    // Shown again, it goes on.
    showPopup();
    EXPECT_TRUE(waitUntil([&] { return clock->running() && clock->step() != hiddenStep; }, 2000));
}

TEST_F(PanelAnimation, StartButtonSpinnerStopsWhenTheSessionRuns) {
    state->session()->assignPhase(Phase::Starting, AppStateTestAccess::key());
    QQuickWindow* window = showPopup();
    ASSERT_TRUE(waitUntil([&] { return running(window).size() == 1; }, 2000));
    StepClock* starting = running(window).front();

    state->session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    // The button's spinner stops; the listening card's takes over.
    ASSERT_TRUE(
        waitUntil([&] { return !starting->running() && running(window).size() == 1; }, 2000));
    EXPECT_NE(running(window).front(), starting);
}

} // namespace
