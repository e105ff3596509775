/*
 * Owns the QML engine, the popup and the tray icon, and turns tray clicks, menu commands and later
 * launches into showing, hiding or raising the panel. Clicks and the menu go through route(),
 * which acts on a plan from TrayClick based on the window mode and what is on screen. attach() has
 * to run before makePanelController() and makeWindowManager(), as both dereference actions_, which
 * it creates.
 */
#include "ui/shell/DesktopShell.h"

#include "app/LiveSession.h"
#include "app/WindowController.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PanelParts.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/ProgramStart.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/shell/TrayClick.h"
#include "ui/shell/TrayIcon.h"
#include "ui/shell/WindowActions.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>

DesktopShell::DesktopShell(QObject* parent) : DesktopShell(Options{}, parent) {}

DesktopShell::DesktopShell(Options options, QObject* parent)
    : QObject(parent), options_(options), engine_(std::make_unique<QQmlEngine>()) {
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

DesktopShell::~DesktopShell() {
    shutDown();
}

void DesktopShell::shutDown() {
    // Windows go before the engine that made them and the state they show.
    tray_.reset();
    popup_.reset();
    // The handlers sit in the window controller, so dropping popup_ alone would leave them
    // installed.
    if (parts_.windows) {
        parts_.windows->popoverDismissHandler = nullptr;
        parts_.windows->popoverShowHandler = nullptr;
    }
}

void DesktopShell::attach(ViewParts parts) {
    parts_ = std::move(parts);
    // The popup and the tray icon are handed *actions_, so it is made first. The actions reach the
    // popup, which does not exist yet, through these hooks.
    actions_ = std::make_unique<WindowActions>(
        parts_, WindowActions::Hooks{.closeWindow = [this](QWindow* window) { closeWindow(window); },
                                    .showPanel = [this] { showPanel(); },
                                    .quit = [this] { quit(); }});
    popup_ = std::make_unique<PopupController>(*engine_, panelPartsOf(parts_, this), *actions_);
    if (options_.useTray && TrayIcon::available()) {
        tray_ = std::make_unique<TrayIcon>(*parts_.session, *actions_, [this] { trayClicked(); });
    }

    // The handlers can be called after the shell is gone; the QPointer is null then, so dismissing
    // gives no point and showing does nothing.
    QPointer<DesktopShell> self(this);
    parts_.windows->popoverDismissHandler = [self]() -> std::optional<QPoint> {
        return self && self->popup_ ? self->popup_->dismiss() : std::nullopt;
    };
    parts_.windows->popoverShowHandler = [self] {
        if (self && self->popup_) {
            self->popup_->show(self->tray_ ? self->tray_->geometry() : QRect());
        }
    };

    // Comes last because the panel can open at once, and makePanelController() needs actions_.
    // With useTray off the tray is absent by choice, so it is not reported missing.
    if (options_.useTray && !tray_) {
        parts_.windows->setTrayMissing();
    }
}

std::unique_ptr<PanelWindowController> DesktopShell::makePanelController() {
    // The caller owns the controller and may keep it longer than the shell. closingQuits() is
    // false once self is null, so the callbacks use self only after it has returned true.
    QPointer<DesktopShell> self(this);
    // Without a tray nothing would bring the closed panel back: closing it
    // quits, and asks first while a session records.
    const auto closingQuits = [self] { return self && self->options_.useTray && !self->tray_; };
    auto controller = std::make_unique<DetachedPanelController>(
        *engine_, panelPartsOf(parts_, this), *actions_,
        [self, closingQuits] {
            if (closingQuits()) {
                self->quit();
            }
        },
        [self, closingQuits] {
            if (!closingQuits() || !self->parts_.session) {
                return false;
            }
            // A session that is still starting counts like a running one. In other phases the
            // window closes and the program quits unasked.
            const StateEnums::Phase phase = self->parts_.session->phase();
            return phase == StateEnums::Phase::Running || phase == StateEnums::Phase::Starting;
        });
    // Kept without ownership: the QPointer turns null when the owner destroys the controller,
    // which is why its users test it.
    detached_ = controller.get();
    return controller;
}

std::unique_ptr<SettingsWindowHost> DesktopShell::makeWindowManager() {
    return std::make_unique<SettingsWindowManager>(*engine_, parts_, *actions_);
}

void DesktopShell::relaunch() {
    // One relaunch at a time: a burst of requests (a script sending the
    // command fifty times) starts one new instance, not one per request.
    if (relaunching_) {
        return;
    }
    // Set before the start and not cleared, because quitting only asks the event loop to end and
    // more requests can arrive until it does.
    relaunching_ = true;
    // A failed start is ignored: the program still quits, and is then simply
    // not reopened.
    (void)Relaunch::start(parts_.executablePath);
    quit();
}

void DesktopShell::quit() {
    QCoreApplication::quit();
}

void DesktopShell::trayClicked() {
    if (popup_) {
        // Pressing the icon can itself take the focus from the popup and hide it before this runs.
        // The time since that hide is passed along so that the popup can still count as shown, and
        // the click does not open it again.
        route(TrayClick::popupCountsAsShown(popup_->isVisible(), popup_->msSinceAutoHide()));
    }
}

void DesktopShell::showPanel() {
    // Reports the popup as not shown even if it is, so there is nothing to toggle closed.
    route(false);
}

void DesktopShell::bringPanelForward() {
    if (!parts_.windows) {
        return;
    }
    const StateEnums::WindowMode mode = parts_.windows->windowMode();
    if (mode == StateEnums::WindowMode::Popover) {
        showPanel();
    } else if (detached_ && detached_->hasWindow()) {
        detached_->bringForward();
    } else {
        // Setting the mode it already has makes the missing detached window again.
        parts_.windows->setWindowMode(mode);
    }
}

void DesktopShell::route(bool popupShown) {
    // popup_ is null before attach() and after shutDown(), so a request arriving then does
    // nothing.
    if (!parts_.windows || !popup_) {
        return;
    }
    const TrayClick::Plan plan = TrayClick::route(parts_.windows->windowMode(), popupShown,
                                                  detached_ && detached_->hasWindow());
    if (plan.hidePopup) {
        popup_->hide();
    }
    if (plan.showPopup) {
        popup_->show(tray_ ? tray_->geometry() : QRect());
    }
    if (plan.raiseDetached && detached_) {
        detached_->bringForward();
    }
}

void DesktopShell::closeWindow(QWindow* window) {
    if (popup_ && window == popup_->window()) {
        popup_->hide();
        return;
    }
    // The detached and settings windows close as if by their close button.
    window->close();
}
