#include "app/AppState.h"

#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/ShellPort.h"
#include "data/Preferences.h"

#include <QMetaObject>

namespace {

// Without a shell (a state run headless, as in tests that need no windows)
// the window operations still keep the mode; there is just nothing to show.
class NoPanelWindow final : public PanelWindowController {
public:
    bool hasWindow() const override { return false; }
    void showDetachedWindow(bool, std::optional<QPoint>) override {}
    void closeWindowProgrammatically() override {}
};

class NoSettingsWindow final : public SettingsWindowHost {
public:
    bool hasSettingsWindow() const override { return false; }
    void showSettings(AppStateFields::SettingsTab, bool) override {}
    void setSettingsWindowFloating(bool) override {}
};

} // namespace

void AppState::setWindowMode(WindowMode mode) {
    // Without a tray the popup would hide on the next click with nothing left
    // to reopen it: the panel stays in (or returns to) its window instead.
    if (mode == WindowMode::Popover && trayMissing()) {
        mode = detachedAlwaysOnTop() ? WindowMode::Floating : WindowMode::Normal;
    }
    // No shortcut for an unchanged mode: choosing it again brings the window
    // (or the popup) forward again.
    if (mode == WindowMode::Popover) {
        assignWindowMode(WindowMode::Popover);
        if (panelController_ && panelController_->hasWindow()) {
            panelController_->closeWindowProgrammatically();
        }
        if (windowManager_ && windowManager_->hasSettingsWindow()) {
            windowManager_->setSettingsWindowFloating(false);
        }
        if (popoverShowHandler) {
            popoverShowHandler();
        }
        return;
    }

    const std::optional<QPoint> anchor = popoverDismissHandler ? popoverDismissHandler() : std::nullopt;
    const bool floating = mode == WindowMode::Floating;
    assignDetachedAlwaysOnTop(floating);
    Preferences::setValue(QStringLiteral("detachedAlwaysOnTop"), floating);
    assignWindowMode(mode);
    ensurePanelController().showDetachedWindow(floating, anchor);
    if (windowManager_ && windowManager_->hasSettingsWindow()) {
        windowManager_->setSettingsWindowFloating(floating);
    }
}

PanelWindowController& AppState::ensurePanelController() {
    if (!panelController_) {
        if (env_->shell) {
            panelController_ = env_->shell->makePanelController(*this);
        } else {
            panelController_ = std::make_unique<NoPanelWindow>();
        }
    }
    return *panelController_;
}

void AppState::toggleDetachedWindow() {
    if (windowMode() != WindowMode::Popover) {
        setWindowMode(WindowMode::Popover);
    } else {
        setWindowMode(detachedAlwaysOnTop() ? WindowMode::Floating : WindowMode::Normal);
    }
}

void AppState::panelDidClose() {
    assignWindowMode(WindowMode::Popover);
    if (windowManager_ && windowManager_->hasSettingsWindow()) {
        windowManager_->setSettingsWindowFloating(false);
    }
}

void AppState::openSettings(SettingsTab tab) {
    assignActiveSettingsTab(tab);
    offlineModel_->refreshStatus();
    (void)refreshInputDevices();
    // The window does not wait for the Ollama answer; the refresh starts on
    // the next turn of the event loop, after the window is up.
    QMetaObject::invokeMethod(this, [this] { (void)ollama_->refresh(); }, Qt::QueuedConnection);
    ensureWindowManager().showSettings(tab, windowMode() == WindowMode::Floating);
}

SettingsWindowHost& AppState::ensureWindowManager() {
    if (!windowManager_) {
        if (env_->shell) {
            windowManager_ = env_->shell->makeWindowManager(*this);
        } else {
            windowManager_ = std::make_unique<NoSettingsWindow>();
        }
    }
    return *windowManager_;
}
