#include "ui/shell/SettingsWindowManager.h"

#include "app/AppState.h"
#include "app/WindowController.h"
#include "ui/settings/SettingsTabs.h"
#include "ui/shell/Placement.h"
#include "ui/shell/ShellWindows.h"
#include "ui/shell/WindowActions.h"
#include "ui/shell/X11Hints.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

SettingsWindowManager::SettingsWindowManager(QQmlEngine& engine, AppState& state,
                                             WindowActions& actions, QObject* parent)
    : QObject(parent), engine_(engine), state_(&state), actions_(actions) {
    // The title follows the tab however it changes: the sidebar, or the
    // shell bringing the open window forward on another tab.
    connect(state.windows(), &WindowController::activeSettingsTabChanged, this, [this] {
        if (window_ && state_) {
            window_->setTitle(SettingsTabs::windowTitle(state_->windows()->activeSettingsTab()));
        }
    });
}

SettingsWindowManager::~SettingsWindowManager() {
    delete window_;
}

void SettingsWindowManager::showSettings(StateEnums::SettingsTab tab, bool floating) {
    if (!state_) {
        return;
    }
    state_->windows()->selectSettingsTab(tab);
    if (!window_) {
        window_ =
            ShellWindows::create(engine_, QStringLiteral("SettingsWindow.qml"),
                                 {{QStringLiteral("state"), QVariant::fromValue(state_.data())},
                                  {QStringLiteral("actions"), QVariant::fromValue(&actions_)},
                                  {QStringLiteral("width"), size.width()},
                                  {QStringLiteral("height"), size.height()}});
        if (!window_) {
            return;
        }
        window_->setMinimumSize(minimumSize);
        QQuickWindow* window = window_;
        ShellWindows::onClose(window, this, [this, window] {
            if (window == window_) {
                window_ = nullptr;
            }
            retired_.add(window);
        });
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            window_->setScreen(screen);
            window_->setFramePosition(Placement::centred(screen->availableGeometry(), size));
        }
    }
    window_->setTitle(SettingsTabs::windowTitle(tab));
    window_->setFlag(Qt::WindowStaysOnTopHint, floating);
    ShellWindows::bringForward(window_);
    X11Hints::setAbove(window_, floating);
}

void SettingsWindowManager::setSettingsWindowFloating(bool floating) {
    if (!window_) {
        return;
    }
    window_->setFlag(Qt::WindowStaysOnTopHint, floating);
    X11Hints::setAbove(window_, floating);
}
