#pragma once

#include "app/ShellPort.h"
#include "app/ViewParts.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include "ui/shell/DetachedPanelController.h"
class PopupController;
class QQmlEngine;
class QWindow;
class TrayIcon;
class WindowActions;

// The shell on a Linux desktop: the tray icon, the popup, the detached and
// settings windows, and the program's commands. Made before the application
// state (which takes it as its ShellPort), attached to it once it exists.
class DesktopShell final : public QObject, public ShellPort {
    Q_OBJECT

public:
    struct Options {
        // Off where there is no QApplication or no desktop (tests, pictures).
        bool useTray = true;
    };

    explicit DesktopShell(QObject* parent = nullptr);
    explicit DesktopShell(Options options, QObject* parent = nullptr);
    ~DesktopShell() override;

    // Builds the windows and the tray on the parts and installs the popup's
    // two handlers. Where the desktop has no tray the panel opens in its
    // detached window at once.
    void attach(ViewParts parts);
    // Closes the tray and the popup and takes the handlers back, before the
    // state goes.
    void shutDown();

    std::unique_ptr<PanelWindowController> makePanelController() override;
    std::unique_ptr<SettingsWindowHost> makeWindowManager() override;
    void relaunch() override;
    void quit() override;

    QQmlEngine& engine() { return *engine_; }
    PopupController* popup() const { return popup_.get(); }
    // The state's detached-window controller once it made one.
    DetachedPanelController* detached() const { return detached_; }

    // What a left click on the tray icon does: it toggles the popup, or
    // brings the detached window forward.
    void trayClicked();
    // The tray menu's "打开面板": the same, except that it never closes.
    void showPanel();
    // A later launch asked for the panel: wherever the mode keeps it, it
    // comes to the front (a detached mode's window is made again if needed).
    void bringPanelForward();

private:
    void route(bool popupShown);
    void closeWindow(QWindow* window);

    Options options_;
    std::unique_ptr<QQmlEngine> engine_;
    ViewParts parts_;
    std::unique_ptr<WindowActions> actions_;
    std::unique_ptr<PopupController> popup_;
    std::unique_ptr<TrayIcon> tray_;
    QPointer<DetachedPanelController> detached_;
    // Set by the first relaunch; the program is on its way out from then on.
    bool relaunching_ = false;
};
