#include "ui/shell/SettingsWindowManager.h"

#include "app/AppState.h"
#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/LanguageModel.h"
#include "app/LiveSession.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/UpdateController.h"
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
            ShellWindows::create(engine_, QStringLiteral("SettingsWindow.qml"), windowProperties());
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

QVariantMap SettingsWindowManager::windowProperties() const {
    AppState& state = *state_;
    return {
        {QStringLiteral("windows"), QVariant::fromValue(state.windows())},
        {QStringLiteral("session"), QVariant::fromValue(state.session())},
        {QStringLiteral("audioCapture"), QVariant::fromValue(state.audioCapture())},
        {QStringLiteral("backends"), QVariant::fromValue(state.backends())},
        {QStringLiteral("connectionTests"), QVariant::fromValue(state.connectionTests())},
        {QStringLiteral("offlineModel"), QVariant::fromValue(state.offlineModel())},
        {QStringLiteral("ollama"), QVariant::fromValue(state.ollama())},
        {QStringLiteral("languageModel"), QVariant::fromValue(state.languageModel())},
        {QStringLiteral("domain"), QVariant::fromValue(state.domain())},
        {QStringLiteral("login"), QVariant::fromValue(state.login())},
        {QStringLiteral("desktop"), QVariant::fromValue(state.desktop())},
        {QStringLiteral("update"), QVariant::fromValue(state.update())},
        {QStringLiteral("actions"), QVariant::fromValue(&actions_)},
        {QStringLiteral("width"), size.width()},
        {QStringLiteral("height"), size.height()},
    };
}

void SettingsWindowManager::setSettingsWindowFloating(bool floating) {
    if (!window_) {
        return;
    }
    window_->setFlag(Qt::WindowStaysOnTopHint, floating);
    X11Hints::setAbove(window_, floating);
}
