#include "ui/shell/PopupController.h"

#include "ui/shell/Placement.h"
#include "ui/shell/ShellWindows.h"
#include "ui/shell/WindowActions.h"
#include "ui/shell/X11Hints.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

PopupController::PopupController(QQmlEngine& engine, PanelController::Parts panel,
                                 WindowActions& actions, QObject* parent)
    : QObject(parent), engine_(engine), panelParts_(std::move(panel)), actions_(actions) {}

QQuickWindow* PopupController::ensureWindow() {
    if (!window_) {
        auto panel = std::make_unique<PanelController>(panelParts_);
        window_ =
            ShellWindows::create(engine_, QStringLiteral("PopupWindow.qml"),
                                 {{QStringLiteral("controller"), QVariant::fromValue(panel.get())},
                                  {QStringLiteral("actions"), QVariant::fromValue(&actions_)}});
        if (window_) {
            // The panel's controller lives as long as the window that shows it.
            panel.release()->setParent(window_);
            connect(window_, &QWindow::activeChanged, this, &PopupController::activeChanged);
        }
    }
    return window_;
}

PopupController::~PopupController() {
    delete window_;
}

bool PopupController::isVisible() const {
    return window_ && window_->isVisible();
}

qint64 PopupController::msSinceAutoHide() const {
    return sinceAutoHide_.isValid() ? sinceAutoHide_.elapsed() : -1;
}

void PopupController::show(const QRect& trayIcon) {
    if (!ensureWindow()) {
        return;
    }
    if (!window_->isVisible()) {
        const QPoint pointer = QCursor::pos();
        QScreen* screen =
            trayIcon.isValid() ? QGuiApplication::screenAt(trayIcon.center()) : nullptr;
        if (screen == nullptr) {
            screen = QGuiApplication::screenAt(pointer);
        }
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        const QRect available =
            screen != nullptr ? screen->availableGeometry() : QRect(0, 0, width, height);
        window_->setScreen(screen);
        window_->setPosition(
            Placement::popupOrigin(trayIcon, pointer, available, QSize(width, height)));
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
}

void PopupController::hide() {
    if (window_) {
        window_->hide();
    }
}

std::optional<QPoint> PopupController::dismiss() {
    if (!isVisible()) {
        return std::nullopt;
    }
    const QPoint corner = window_->position();
    hide();
    return corner;
}

void PopupController::activeChanged() {
    // Losing the focus: a click elsewhere, or another window raised.
    if (!window_->isActive() && window_->isVisible()) {
        sinceAutoHide_.start();
        // The tray's own menu took it (a right click on the icon): the menu
        // only grabbed the keyboard, so the desktop's focus is still here and
        // would leave the program as this window hides, and Qt then closes
        // the menu. The menu gets the focus first.
        if (QWindow* to = QGuiApplication::focusWindow();
            to != nullptr && to->type() == Qt::Popup) {
            X11Hints::takeInputFocus(to);
        }
        window_->hide();
    }
}
