#pragma once

#include "app/ShellPort.h"
#include "ui/panel/PanelController.h"
#include "ui/shell/ShellWindows.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QQmlEngine;
#include <QQuickWindow>
class WindowActions;

// The detached panel window: made on first show, at least 360 × 420, at the
// size it last had in this run. Floating keeps it above other windows and on
// every desktop. A close by the user is reported to the state; a close by
// the state is not.
class DetachedPanelController final : public QObject, public PanelWindowController {
    Q_OBJECT

public:
    static constexpr QSize minimumSize{360, 420};

    // `afterUserClose` runs after the state heard of a user's close (the
    // shell quits there when the desktop has no tray to come back through).
    // While `asksBeforeClose` says so, a user's close is held and the window
    // asks first whether to stop and quit.
    // Each new window's panel is handed `panel`.
    DetachedPanelController(QQmlEngine& engine, PanelController::Parts panel, WindowActions& actions,
                            std::function<void()> afterUserClose = {},
                            std::function<bool()> asksBeforeClose = {}, QObject* parent = nullptr);
    ~DetachedPanelController() override;

    bool hasWindow() const override { return window_ != nullptr; }
    void showDetachedWindow(bool alwaysOnTop, std::optional<QPoint> anchor) override;
    void closeWindowProgrammatically() override;

    QQuickWindow* window() const { return window_; }
    QSize lastSize() const { return lastSize_; }
    // Restores, raises and focuses the window when there is one.
    void bringForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* makeWindow();
    std::optional<QPoint> origin(const std::optional<QPoint>& anchor, bool newlyMade) const;
    void userClosing();

    QQmlEngine& engine_;
    // What each new window's panel is handed; the window controller hears
    // of a user's close.
    PanelController::Parts panelParts_;
    QPointer<WindowController> windows_;
    WindowActions& actions_;
    std::function<void()> afterUserClose_;
    std::function<bool()> asksBeforeClose_;
    QPointer<QQuickWindow> window_;
    ShellWindows::Retired retired_;
    QSize lastSize_{360, 520};
    bool closingProgrammatically_ = false;
    // A new window placed by the top-right rule before the window manager
    // framed it: placed again once the frame's size is known.
    bool placeAgainWhenFramed_ = false;
};
