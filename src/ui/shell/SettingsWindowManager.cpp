/*
 * Keeps at most one current settings window, built on request and reused until it is closed.
 * showSettings selects the tab, builds and centres a window if there is none, then sets the title
 * and floating state and brings it forward. The tab lives in the window controller, whose change
 * signal keeps the title in step. Closing clears window_ and hands the old window to retired_, so
 * the next request builds a new one.
 */
#include "ui/shell/SettingsWindowManager.h"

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

SettingsWindowManager::SettingsWindowManager(QQmlEngine& engine, ViewParts parts,
                                             WindowActions& actions, QObject* parent)
    : QObject(parent), engine_(engine), parts_(std::move(parts)), actions_(actions) {
    // The title follows the tab however it changes: the sidebar, or the
    // shell bringing the open window forward on another tab.
    connect(parts_.windows, &WindowController::activeSettingsTabChanged, this, [this] {
        // The tab can change while no window is open; showSettings sets the title once it has made
        // one.
        if (window_ && parts_.windows) {
            window_->setTitle(SettingsTabs::windowTitle(parts_.windows->activeSettingsTab()));
        }
    });
}

SettingsWindowManager::~SettingsWindowManager() {
    delete window_;
}

void SettingsWindowManager::showSettings(StateEnums::SettingsTab tab, bool floating) {
    if (!parts_.windows) {
        return;
    }
    // Selected before the window is made, so the views can find the right tab as they load.
    parts_.windows->selectSettingsTab(tab);
    if (!window_) {
        window_ =
            ShellWindows::create(engine_, QStringLiteral("SettingsWindow.qml"), windowProperties());
        if (!window_) {
            // window_ stays null, so the next request tries again.
            return;
        }
        window_->setMinimumSize(minimumSize);
        QQuickWindow* window = window_;
        ShellWindows::onClose(window, this, [this, window] {
            // Compared with the captured pointer so that a late close of an old window cannot
            // clear window_ when it already holds a newer one.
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
            // Centred by `size`, the same width and height that windowProperties() hands the view;
            // the frame's borders are not counted.
            window_->setFramePosition(Placement::centred(screen->availableGeometry(), size));
        }
    }
    window_->setTitle(SettingsTabs::windowTitle(tab));
    window_->setFlag(Qt::WindowStaysOnTopHint, floating);
    ShellWindows::bringForward(window_);
    // The flag and the X11 hint are set from the same value here and in setSettingsWindowFloating;
    // changing one alone would let them disagree.
    X11Hints::setAbove(window_, floating);
}

QVariantMap SettingsWindowManager::windowProperties() const {
    const ViewParts& p = parts_;
    return {
        {QStringLiteral("windows"), QVariant::fromValue(p.windows.data())},
        {QStringLiteral("session"), QVariant::fromValue(p.session.data())},
        {QStringLiteral("audioCapture"), QVariant::fromValue(p.audioCapture.data())},
        {QStringLiteral("backends"), QVariant::fromValue(p.backends.data())},
        {QStringLiteral("connectionTests"), QVariant::fromValue(p.connectionTests.data())},
        {QStringLiteral("offlineModel"), QVariant::fromValue(p.offlineModel.data())},
        {QStringLiteral("ollama"), QVariant::fromValue(p.ollama.data())},
        {QStringLiteral("languageModel"), QVariant::fromValue(p.languageModel.data())},
        {QStringLiteral("domain"), QVariant::fromValue(p.domain.data())},
        {QStringLiteral("login"), QVariant::fromValue(p.login.data())},
        {QStringLiteral("desktop"), QVariant::fromValue(p.desktop.data())},
        {QStringLiteral("update"), QVariant::fromValue(p.update.data())},
        {QStringLiteral("actions"), QVariant::fromValue(&actions_)},
        {QStringLiteral("width"), size.width()},
        {QStringLiteral("height"), size.height()},
    };
}

void SettingsWindowManager::setSettingsWindowFloating(bool floating) {
    // Nothing is remembered without a window: the next showSettings brings its own `floating`.
    if (!window_) {
        return;
    }
    window_->setFlag(Qt::WindowStaysOnTopHint, floating);
    X11Hints::setAbove(window_, floating);
}
