#pragma once

#include "app/StateEnums.h"

#include <QPoint>

#include <memory>
#include <optional>

// The window operations the program asks of the shell. The views
// implement them; tests record them.

// Owns the detached panel window (made on first use, kept for the process).
class PanelWindowController {
public:
    virtual ~PanelWindowController() = default;
    virtual bool hasWindow() const = 0;
    // Makes the window when there is none; always on top means the floating
    // level on every desktop. With an anchor the window's top-left corner
    // goes there; a new window without one goes 16 px in from the top-right
    // corner of the screen's available area; an existing one stays put. Then
    // it is restored, raised and activated.
    virtual void showDetachedWindow(bool alwaysOnTop, std::optional<QPoint> anchor) = 0;
    // Closes and drops the window without reporting a user close.
    virtual void closeWindowProgrammatically() = 0;
};

// Owns the settings window while it is open.
class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;
    virtual bool hasSettingsWindow() const = 0;
    // Makes or reuses the window, titles it after the tab, gives it the
    // floating level when asked, and raises and activates it.
    virtual void showSettings(StateEnums::SettingsTab tab, bool floating) = 0;
    virtual void setSettingsWindowFloating(bool floating) = 0;
};

class ShellPort {
public:
    virtual ~ShellPort() = default;
    // The detached panel's and the settings window's hosts, made on first
    // use; they show the parts the shell was given.
    virtual std::unique_ptr<PanelWindowController> makePanelController() = 0;
    virtual std::unique_ptr<SettingsWindowHost> makeWindowManager() = 0;
    // Starts a new instance of the program (its path passed as an argument,
    // never inside shell text) and quits this one.
    virtual void relaunch() = 0;
    // Asks the application to quit (the termination handler runs on the way).
    virtual void quit() = 0;
};
