// The panel in the shell's real windows, offscreen: its keys beside the
// windows' own (Ctrl+, and Ctrl+R in both hosts, Ctrl+R inert over a saved
// session), and Esc, which closes the history popover before the popup.
#include "app/BackendSettings.h"
#include "app/WindowController.h"
#include "data/DataFolder.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/shell/WindowActions.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using Mode = AppState::WindowMode;
using Phase = AppState::Phase;

// Drives the panel through key presses in the shell's popup and detached windows, then reads the
// outcome from the shared state, the window's visibility or QML properties. The fixture builds the
// shell first, and each panel test then calls show() to pick a mode and get an active window to
// type into. Key handling can finish later than the key press, so most results are polled with
// waitUntil. The last test takes only the state from the fixture and runs the edit commands
// against a small window of its own.
class PanelWindows : public ShellFixture<> {
protected:
    void SetUp() override {
        // An ASSERT inside this lambda leaves only the lambda, so if the data folder can't be
        // made, the failure is recorded but the backend stays unset and SetUp carries on.
        makeWithShell({.useTray = false}, {}, [](AppState& made) {
            ASSERT_TRUE(DataFolder::ensureExists());
            made.backends()->setASRBackend(AppState::ASRBackend::Remote);
        });
    }

    // The mode is set before the window is fetched, and each mode other than Popover gets the
    // detached window. The wait uses EXPECT because ASSERT can't be used in a function that
    // returns a value, so a window that never becomes active is still returned.
    QQuickWindow* show(Mode mode) {
        state->windows()->setWindowMode(mode);
        QQuickWindow* window =
            mode == Mode::Popover ? shell->popup()->ensureWindow() : shell->detached()->window();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    // QML gives a component's class a generated suffix, as in PanelView_QMLTYPE_12, so only the
    // start of the name can be matched. The result is null when no item matches, and callers check
    // for that.
    static QQuickItem* panelIn(QQuickWindow* window) {
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (QString::fromLatin1(item->metaObject()->className())
                    .startsWith(QLatin1String("PanelView"))) {
                return item;
            }
        }
        return nullptr;
    }
};

TEST_F(PanelWindows, CtrlCommaAndCtrlRWorkInBothHosts) {
    for (const Mode mode : {Mode::Popover, Mode::Normal}) {
        SCOPED_TRACE(StateEnums::rawValue(mode).toStdString());
        QQuickWindow* window = show(mode);

        // Starting from General makes the jump to Audio provable in both rounds; without it the
        // second round would begin on the tab the first one left open.
        state->windows()->selectSettingsTab(AppState::SettingsTab::General);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(state->windows()->activeSettingsTab(), AppState::SettingsTab::Audio);
        // The state hands out the manager by a more general type, and the window itself is reached
        // only through the concrete class.
        auto* settings = dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager());
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(settings->window(), nullptr);
        EXPECT_TRUE(settings->window()->isVisible());
        settings->window()->close();

        // The settings window took the activation, so show() runs again to make the panel's window
        // active before the next key.
        QTest::keyClick(show(mode), Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return state->session()->phase() == Phase::Running; }))
            << state->session()->phaseMessage().toStdString();
        // The same key now stops the session. Idle is checked with no wait, so the stop has to be
        // complete when keyClick returns. The second host also relies on starting from Idle.
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(state->session()->phase(), Phase::Idle);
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
    // The condition never holds, so this just lets 100 ms pass. Starting takes time, and an
    // immediate check could see Idle even if the key had begun a session.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(state->session()->phase(), Phase::Idle);
    EXPECT_TRUE(state->session()->viewingHistory().has_value());
}

TEST_F(PanelWindows, EscClosesTheHistoryPopoverBeforeThePopup) {
    QQuickWindow* popup = show(Mode::Popover);
    QQuickItem* panel = panelIn(popup);
    ASSERT_NE(panel, nullptr);
    panel->setProperty("showHistory", true);
    // A Qt Quick popup is a QObject but not an Item, so the lookup can't ask for a QQuickItem.
    QObject* history = panel->findChild<QObject*>(QStringLiteral("historyPopup"));
    ASSERT_NE(history, nullptr);
    // The opened property turns true only after the enter transition, later than visible does, so
    // Esc isn't sent to a popover that is still opening.
    ASSERT_TRUE(waitUntil([&] { return history->property("opened").toBool(); }));

    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel->property("showHistory").toBool(); }));
    EXPECT_TRUE(shell->popup()->isVisible());

    // Once the focus came back to the panel, the next Esc reaches the popup.
    auto* browser = history->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(browser, nullptr);
    // Both conditions matter: the popover must have finished closing, and the focus must sit on an
    // item outside the popover's own item, which is the parent of its content. A null focus item
    // counts as not ready yet.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* focused = popup->activeFocusItem();
        return !history->property("visible").toBool() && focused != nullptr &&
               !browser->parentItem()->isAncestorOf(focused);
    }));
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shell->popup()->isVisible(); }));
}

} // namespace

// The edit menu's rows act on the text field with the focus, in the window
// that had it before the menu took it, and leave everything else alone.
TEST_F(PanelWindows, EditCommandsActOnTheFocusedField) {
    // Locals are destroyed in reverse order, so the engine, declared first, outlives the component
    // and the root object made from it.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Window {
            width: 200; height: 80; visible: true
            property alias field: field
            TextInput { id: field; objectName: "field"; width: 180; height: 30; focus: true; text: "原文" }
            Item { objectName: "other"; y: 40; width: 180; height: 30; activeFocusOnTab: true }
        })",
                      QUrl());
    // create() passes ownership to the caller. The window and field pointers below belong to this
    // root and die with it.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* field = window->findChild<QQuickItem*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();

    WindowActions actions(state->viewParts(), {});
    using Command = WindowActions::Command;
    const auto text = [&] { return field->property("text").toString(); };
    EXPECT_EQ(actions.editTarget(nullptr), field);
    actions.run(Command::SelectAll);
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("原文"));
    actions.run(Command::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("原文"));
    // Copy left the selection in place, so Cut has the whole text to remove, and the clipboard
    // then still holds 原文 for the pastes.
    actions.run(Command::Cut);
    EXPECT_EQ(text(), QString());
    actions.run(Command::Paste);
    actions.run(Command::Paste);
    EXPECT_EQ(text(), QStringLiteral("原文原文"));
    // Each paste is its own undo step: two pastes give 原文原文, one undo goes back to 原文, and redo
    // restores the second.
    actions.run(Command::Undo);
    EXPECT_EQ(text(), QStringLiteral("原文"));
    actions.run(Command::Redo);
    EXPECT_EQ(text(), QStringLiteral("原文原文"));

    // A focused item that is not a text field is left alone.
    auto* other = window->findChild<QQuickItem*>(QStringLiteral("other"));
    ASSERT_NE(other, nullptr);
    other->forceActiveFocus();
    ASSERT_EQ(window->activeFocusItem(), other);
    // The clipboard still holds 原文, so a paste that reached the field by mistake would show up as
    // a third copy.
    actions.run(Command::Paste);
    EXPECT_EQ(text(), QStringLiteral("原文原文"));
    // A window that no longer shows is not edited either.
    field->forceActiveFocus();
    // The field gets the focus back first, which leaves the hidden window as the only reason for a
    // null target.
    window->hide();
    EXPECT_EQ(actions.editTarget(nullptr), nullptr);
}
