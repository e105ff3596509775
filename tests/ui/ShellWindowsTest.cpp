// The shell's real windows, offscreen, on a state made of fakes.
#include "app/BackendSettings.h"
#include "app/WindowController.h"
#include "data/SessionStore.h"
#include "support/QtPrinters.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <string_view>

namespace {

using Mode = AppState::WindowMode;
using Tab = AppState::SettingsTab;

// Builds a state with its shell for each test. The tests drive it through state->windows() and
// then look at the real windows, so they cover the path from a mode change to the window's
// geometry, flags and title.
class ShellWindows : public ShellFixture<> {
protected:
    void SetUp() override { makeWithShell(); }
    // Null means either that no settings window is open or that the installed window manager is of
    // another type. Ask again after each close or reopen instead of keeping the pointer.
    QQuickWindow* settingsWindow() {
        auto* manager = dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager());
        return manager != nullptr ? manager->window() : nullptr;
    }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(ShellWindows, ThePopupHoldsThePanelAndGivesItsCornerToADetach) {
    PopupController* popup = shell->popup();
    EXPECT_EQ(popup->window(), nullptr) << "the popup is built when it first opens";
    EXPECT_FALSE(popup->isVisible());

    // Entering Popover mode is what opens the popup, and so what builds its window.
    state->windows()->setWindowMode(Mode::Popover);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->window()->size(), QSize(360, 520));
    EXPECT_TRUE(QRect(available()).contains(popup->window()->geometry()));
    // Must be read while the popup is still shown: the next mode change hides it and hands this
    // corner to the detached window as its anchor.
    const QPoint corner = popup->window()->position();

    state->windows()->setWindowMode(Mode::Normal);
    EXPECT_FALSE(popup->isVisible());
    QQuickWindow* detached = shell->detached()->window();
    ASSERT_NE(detached, nullptr);
    // It is the outer frame, not the content area, that lands on the popup's corner.
    EXPECT_EQ(detached->framePosition(), corner);
    // A popup that is already hidden has no corner to give, so a later detach cannot pick up an
    // outdated anchor from it.
    EXPECT_EQ(popup->dismiss(), std::nullopt);
}

TEST_F(ShellWindows, ANewDetachedWindowGoesTopRightAndKeepsItsSizeForNextTime) {
    state->windows()->setWindowMode(Mode::Floating);
    DetachedPanelController* controller = shell->detached();
    QQuickWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(360, 520));
    EXPECT_EQ(window->minimumSize(), QSize(360, 420));
    // QRect::right() is left + width - 1, hence the + 1. On an area 1280 wide starting at 0 this
    // gives 1279 + 1 - 360 - 16 = 904, the same as in the placement rules.
    EXPECT_EQ(window->framePosition(), QPoint(available().right() + 1 - 360 - 16, available().top() + 16));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Normal keeps the window and its place; only the level changes.
    window->setFramePosition(QPoint(100, 80));
    state->windows()->setWindowMode(Mode::Normal);
    // The same pointer proves that the window was kept and not rebuilt, which would have lost its
    // position and its contents.
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(window->framePosition(), QPoint(100, 80));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnTopHint));

    window->resize(500, 600);
    // The new size reaches the controller through window events, so it is polled. Switching modes
    // before it arrives would lose the size this test is about.
    EXPECT_TRUE(waitUntil([&] { return controller->lastSize() == QSize(500, 600); }));
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_FALSE(controller->hasWindow());
    EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
    // Switching to Popover has opened the popup. It is hidden so that the next detach starts
    // without a popup on screen.
    shell->popup()->hide();

    state->windows()->setWindowMode(Mode::Normal);
    ASSERT_TRUE(controller->hasWindow());
    // The old pointer serves only for comparison from here on; its window was given up with the
    // switch to Popover and must not be used.
    EXPECT_NE(controller->window(), window);
    EXPECT_EQ(controller->window()->size(), QSize(500, 600));
}

// Closing the window by hand and choosing Popover both end in the same mode, but only the choice
// opens the popup. Someone who closes a window does not expect another one in its place.
TEST_F(ShellWindows, ClosingTheDetachedWindowReturnsToThePopupModeWithoutShowingIt) {
    // Opened before the mode changes, so the test also shows that an open settings window follows
    // the level of the detached one, up with Floating and down again after the close.
    state->windows()->openSettings(Tab::Audio);
    state->windows()->setWindowMode(Mode::Floating);
    ASSERT_TRUE(settingsWindow()->flags().testFlag(Qt::WindowStaysOnTopHint));
    shell->detached()->window()->close();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
    EXPECT_FALSE(shell->detached()->hasWindow());
    EXPECT_FALSE(shell->popup()->isVisible());
    EXPECT_FALSE(settingsWindow()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ShellWindows, TheSettingsWindowIsCentredTitledAndReused) {
    state->windows()->openSettings(Tab::Audio);
    QQuickWindow* window = settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(840, 620));
    EXPECT_EQ(window->minimumSize(), QSize(740, 540));
    EXPECT_EQ(window->title(), QStringLiteral("Quillmere 设置 — 音频与转写"));
    // The position counts from the available area's own corner, so panels at the top or left shift
    // the centre with them.
    EXPECT_EQ(window->framePosition(), QPoint(available().left() + (available().width() - 840) / 2,
                                              available().top() + (available().height() - 620) / 2));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Moved away from the centre first; otherwise reopening could centre the window again without
    // the test noticing.
    window->setFramePosition(QPoint(10, 20));
    state->windows()->openSettings(Tab::AI);
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_EQ(window->framePosition(), QPoint(10, 20));
    EXPECT_EQ(window->title(), QStringLiteral("Quillmere 设置 — AI 模型"));

    // A tab chosen elsewhere retitles the open window.
    state->windows()->selectSettingsTab(Tab::Domain);
    EXPECT_EQ(window->title(), QStringLiteral("Quillmere 设置 — 行业与词库"));

    // Closing drops the window, so the next open builds a new one with the title of the tab asked
    // for.
    window->close();
    EXPECT_EQ(settingsWindow(), nullptr);
    state->windows()->openSettings(Tab::General);
    ASSERT_NE(settingsWindow(), nullptr);
    EXPECT_NE(settingsWindow(), window);
    EXPECT_EQ(settingsWindow()->title(), QStringLiteral("Quillmere 设置 — 通用"));
}

// A keyring that refuses: twelve keystrokes write nothing and show nothing;
// Esc closes the window (the field has no use for it), and the key, now
// final, is written once and its failure told once.
TEST_F(ShellWindows, AKeyTypedInTheSettingsIsStoredOnceWhenEscClosesTheWindow) {
    harness.secrets->failWrites(
        SecretStore::Error{SecretStore::Error::Kind::Locked, QStringLiteral("locked")});
    state->backends()->setASRBackend(AppState::ASRBackend::Remote);
    state->windows()->openSettings(Tab::Audio);
    QQuickWindow* window = settingsWindow();
    ASSERT_NE(window, nullptr);
    // The window has to be on screen before it can take key events, and forceActiveFocus() below
    // decides which item inside it receives them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* key = window->findChild<QQuickItem*>(QStringLiteral("remoteKey"));
    ASSERT_NE(key, nullptr);
    auto* field = key->findChild<QQuickItem*>(QStringLiteral("keyField"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // Counted as a difference, because writes made while the state was set up must not matter.
    const int before = harness.secrets->writeCount();
    int notices = 0;
    // Counts only changes that leave a notice standing; a change that clears it adds nothing.
    QObject::connect(state->session(), &LiveSession::noticeChanged,
                     [&] { notices += state->session()->notice().has_value() ? 1 : 0; });

    for (const char c : std::string_view("sk-12345678a")) {
        QTest::keyClick(window, c);
    }
    // Gives a delayed write or notice time to show up. Without the wait the two "nothing happened"
    // checks could pass too early.
    QTest::qWait(100);
    // The typed text is already in the settings at this point; only the write to the keyring is
    // held back.
    EXPECT_EQ(state->backends()->remoteASRKey(), QStringLiteral("sk-12345678a"));
    EXPECT_EQ(harness.secrets->writeCount(), before);
    EXPECT_EQ(notices, 0);

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(settingsWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return notices > 0; }));
    // The first notice may have a follower. Waiting again lets a second write or notice arrive
    // before the exact counts are checked.
    QTest::qWait(100);
    // The count includes the refused attempt, so exactly one more also shows that the failure was
    // not followed by a retry.
    EXPECT_EQ(harness.secrets->writeCount(), before + 1);
    EXPECT_EQ(notices, 1);
}

TEST_F(ShellWindows, CtrlQInAWindowArchivesTheSessionOnce) {
    TranscriptLine line;
    line.text = QStringLiteral("今天讨论检索增强生成");
    line.date = harness.now;
    // Gives the session a line, so that there is something to archive when the program quits.
    state->session()->transcript().append(line);
    state->windows()->setWindowMode(Mode::Popover);
    QQuickWindow* popup = shell->popup()->ensureWindow();
    // The shortcut is meant for the active window, so the key is sent only once the popup has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup));

    QTest::keyClick(popup, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(state->hasHandledTermination());
    // Read back through the store, not from the state. The exact count relies on a store that was
    // empty when the test began.
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
    // The application's own end runs the handler again; it does nothing.
    state->handleTermination();
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

} // namespace
