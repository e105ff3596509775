#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "ui/panel/PanelController.h"

#include <optional>

class QQmlEngine;
#include <QQuickWindow>
class WindowActions;

// The tray popup: one frameless window of 360 × 520 that hosts the panel. It
// is built when it first opens, not at start-up: a program that sits in the
// tray all day never pays for the panel's views; once built it stays for
// the life of the process. It opens under the tray icon (or at the
// pointer), clamped to the screen, and hides itself when it loses the focus
// or on Esc.
class PopupController final : public QObject {
    Q_OBJECT

public:
    static constexpr int width = 360;
    static constexpr int height = 520;

    // `panel` is what its panel is handed.
    PopupController(QQmlEngine& engine, PanelController::Parts panel, WindowActions& actions,
                    QObject* parent = nullptr);
    ~PopupController() override;

    // The window; none until it is first shown or built.
    QQuickWindow* window() const { return window_; }
    // Builds the window (hidden) unless it is there; none when the views
    // cannot be loaded.
    QQuickWindow* ensureWindow();
    bool isVisible() const;
    // Time since the popup last hid itself on losing the focus; negative
    // when it never did.
    qint64 msSinceAutoHide() const;

    // Opens it at the tray icon (an empty rectangle: at the pointer) and
    // gives it the focus; an open popup stays where it is.
    void show(const QRect& trayIcon);
    void hide();
    // Closes an open popup and returns its top-left corner; none when it
    // was not open.
    std::optional<QPoint> dismiss();

private:
    void activeChanged();

    QQmlEngine& engine_;
    // What the popup's panel is handed when the window is made.
    PanelController::Parts panelParts_;
    WindowActions& actions_;
    QPointer<QQuickWindow> window_;
    QElapsedTimer sinceAutoHide_;
};
