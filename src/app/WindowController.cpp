/*
 * Keeps the panel's mode, the on-top choice and the settings tab, and makes the windows follow
 * them. Switches asked for by the program run through setWindowMode, which toggling and a missing
 * tray also use; panelDidClose only records a close that has already happened. Both window hosts
 * are created on first need and then kept, with do-nothing ones standing in when the hooks supply
 * none.
 */
#include "app/WindowController.h"

#include "app/ShellPort.h"
#include "data/Preferences.h"

namespace {

const QString alwaysOnTopKey = QStringLiteral("detachedAlwaysOnTop");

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

WindowController::WindowController(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    const QVariant onTop = Preferences::value(alwaysOnTopKey);
    // With nothing stored the panel is not on top.
    assignDetachedAlwaysOnTop(onTop.isValid() && onTop.toBool());
}

// Defined here because the header only forward-declares the window types, which unique_ptr must
// see complete to delete.
WindowController::~WindowController() = default;

void WindowController::setWindowMode(WindowMode mode) {
    // Without a tray the popup would hide on the next click with nothing left
    // to reopen it: the panel stays in (or returns to) its window instead.
    if (mode == WindowMode::Popover && trayMissing()) {
        // For example, a Popover request with the on-top choice set becomes Floating and takes the
        // detached path below.
        mode = detachedAlwaysOnTop() ? WindowMode::Floating : WindowMode::Normal;
    }
    // No shortcut for an unchanged mode: choosing it again brings the window
    // (or the popup) forward again.
    if (mode == WindowMode::Popover) {
        // The on-top choice and its stored preference stay untouched on this path, so a later
        // toggle returns to the same kind of window.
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

    // The popup is dismissed before the window is shown, because its position is the window's
    // anchor; without a handler there is no anchor.
    const std::optional<QPoint> anchor =
        popoverDismissHandler ? popoverDismissHandler() : std::nullopt;
    const bool floating = mode == WindowMode::Floating;
    assignDetachedAlwaysOnTop(floating);
    Preferences::setValue(alwaysOnTopKey, floating);
    assignWindowMode(mode);
    ensurePanelController().showDetachedWindow(floating, anchor);
    if (windowManager_ && windowManager_->hasSettingsWindow()) {
        windowManager_->setSettingsWindowFloating(floating);
    }
}

PanelWindowController& WindowController::ensurePanelController() {
    if (!panelController_) {
        if (hooks_.makePanelController) {
            panelController_ = hooks_.makePanelController();
        }
        // Covers both an empty hook and one that returned null, so the reference below is valid.
        if (!panelController_) {
            panelController_ = std::make_unique<NoPanelWindow>();
        }
    }
    return *panelController_;
}

void WindowController::toggleDetachedWindow() {
    // Normal and Floating both toggle to Popover; without a tray, setWindowMode turns that request
    // back into a detached window.
    if (windowMode() != WindowMode::Popover) {
        setWindowMode(WindowMode::Popover);
    } else {
        setWindowMode(detachedAlwaysOnTop() ? WindowMode::Floating : WindowMode::Normal);
    }
}

void WindowController::setTrayMissing() {
    assignTrayMissing(true);
    if (windowMode() == WindowMode::Popover) {
        toggleDetachedWindow();
    }
}

void WindowController::panelDidClose() {
    // Set directly, not through setWindowMode, which would also bring up the popup.
    assignWindowMode(WindowMode::Popover);
    if (windowManager_ && windowManager_->hasSettingsWindow()) {
        windowManager_->setSettingsWindowFloating(false);
    }
}

void WindowController::openSettings(SettingsTab tab) {
    // The tab is set before the hook runs, so the hook already sees the new one.
    assignActiveSettingsTab(tab);
    if (hooks_.settingsOpening) {
        hooks_.settingsOpening();
    }
    ensureWindowManager().showSettings(tab, windowMode() == WindowMode::Floating);
}

void WindowController::openSettings(SettingsTab tab, SettingsSection section) {
    // Stored before the opening so that a view shown by it can take the section; the signal
    // follows for one already showing.
    settingsSection_ = section;
    openSettings(tab);
    Q_EMIT settingsSectionRequested();
}

SettingsWindowHost& WindowController::ensureWindowManager() {
    if (!windowManager_) {
        if (hooks_.makeWindowManager) {
            windowManager_ = hooks_.makeWindowManager();
        }
        if (!windowManager_) {
            windowManager_ = std::make_unique<NoSettingsWindow>();
        }
    }
    return *windowManager_;
}
