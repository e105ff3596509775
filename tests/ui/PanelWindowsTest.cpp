// The panel in the shell's real windows, offscreen: its keys beside the
// windows' own (Ctrl+, and Ctrl+R in both hosts, Ctrl+R inert over a saved
// session), and Esc, which closes the history popover before the popup.
#include "AppHarness.h"
#include "data/DataFolder.h"
#include "ui/shell/DesktopShell.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using Mode = AppState::WindowMode;
using Phase = AppState::Phase;

class PanelWindows : public ::testing::Test {
protected:
    void SetUp() override {
        shell = std::make_shared<DesktopShell>(DesktopShell::Options{.useTray = false});
        state = &harness.make([this](AppEnvironment& env) { env.shell = shell; });
        ASSERT_TRUE(DataFolder::ensureExists());
        state->assignAsrBackend(AppState::ASRBackend::Remote);
        shell->attach(*state);
    }
    void TearDown() override {
        shell->shutDown();
        harness.destroy();
    }

    QQuickWindow* show(Mode mode) {
        state->setWindowMode(mode);
        QQuickWindow* window = mode == Mode::Popover ? shell->popup()->window() : shell->detached()->window();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    static QQuickItem* panelIn(QQuickWindow* window) {
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PanelView"))) {
                return item;
            }
        }
        return nullptr;
    }

    AppHarness harness;
    std::shared_ptr<DesktopShell> shell;
    AppState* state = nullptr;
};

TEST_F(PanelWindows, CtrlCommaAndCtrlRWorkInBothHosts) {
    for (const Mode mode : {Mode::Popover, Mode::Normal}) {
        SCOPED_TRACE(AppState::rawValue(mode).toStdString());
        QQuickWindow* window = show(mode);

        state->assignActiveSettingsTab(AppState::SettingsTab::General);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(state->activeSettingsTab(), AppState::SettingsTab::Audio);
        auto* settings = dynamic_cast<SettingsWindowManager*>(state->windowManager());
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(settings->window(), nullptr);
        EXPECT_TRUE(settings->window()->isVisible());
        settings->window()->close();

        QTest::keyClick(show(mode), Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return state->phase() == Phase::Running; })) << state->phaseMessage().toStdString();
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(state->phase(), Phase::Idle);
    }
}

TEST_F(PanelWindows, CtrlRDoesNothingOverASavedSession) {
    SavedSession saved;
    saved.id = QUuid::createUuid();
    saved.date = harness.now;
    saved.lines = {{.text = QStringLiteral("先看上周的延迟曲线。"), .date = harness.now}};
    state->openHistorySession(saved);
    QQuickWindow* popup = show(Mode::Popover);
    QTest::keyClick(popup, Qt::Key_R, Qt::ControlModifier);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state->phase(), Phase::Idle);
    EXPECT_TRUE(state->viewingHistory().has_value());
}

TEST_F(PanelWindows, EscClosesTheHistoryPopoverBeforeThePopup) {
    QQuickWindow* popup = show(Mode::Popover);
    QQuickItem* panel = panelIn(popup);
    ASSERT_NE(panel, nullptr);
    panel->setProperty("showHistory", true);
    QObject* history = panel->findChild<QObject*>(QStringLiteral("historyPopup"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitUntil([&] { return history->property("opened").toBool(); }));

    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel->property("showHistory").toBool(); }));
    EXPECT_TRUE(shell->popup()->isVisible());

    // The focus came back to the panel, so the next Esc reaches the popup.
    waitUntil([] { return false; }, 50);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shell->popup()->isVisible(); }));
}

} // namespace
