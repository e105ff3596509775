/*
 * Makes, places, raises and closes the panel's detached window, which is created when first shown
 * and again after each close, at the last size. A user's close passes eventFilter(), which may
 * hold it for a question, and then reaches userClosing(), which tells the window controller.
 * closeWindowProgrammatically() skips both. A null window_ means there is no window, and the
 * callbacks compare against it to ignore one already given up.
 */
#include "ui/shell/DetachedPanelController.h"

#include "app/WindowController.h"
#include "ui/shell/Placement.h"
#include "ui/shell/ShellWindows.h"
#include "ui/shell/WindowActions.h"
#include "ui/shell/X11Hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

DetachedPanelController::DetachedPanelController(QQmlEngine& engine, PanelController::Parts panel,
                                                 WindowActions& actions,
                                                 std::function<void()> afterUserClose,
                                                 std::function<bool()> asksBeforeClose,
                                                 QObject* parent)
    : QObject(parent), engine_(engine), panelParts_(std::move(panel)), windows_(panelParts_.windows),
      actions_(actions), afterUserClose_(std::move(afterUserClose)),
      asksBeforeClose_(std::move(asksBeforeClose)) {}

DetachedPanelController::~DetachedPanelController() {
    // Takes the panel along, since the panel is the window's child; with no window open this does
    // nothing.
    delete window_;
}

QQuickWindow* DetachedPanelController::makeWindow() {
    // A new panel each time the window is made; it goes with its window.
    auto panel = std::make_unique<PanelController>(panelParts_);
    QQuickWindow* window =
        ShellWindows::create(engine_, QStringLiteral("DetachedWindow.qml"),
                             {{QStringLiteral("controller"), QVariant::fromValue(panel.get())},
                              {QStringLiteral("actions"), QVariant::fromValue(&actions_)},
                              {QStringLiteral("width"), lastSize_.width()},
                              {QStringLiteral("height"), lastSize_.height()}});
    if (window == nullptr) {
        return nullptr;
    }
    // Ownership moves once the window exists. On the failed path above, the unique_ptr deletes the
    // panel instead.
    panel.release()->setParent(window);
    window->setMinimumSize(minimumSize);
    const auto remember = [this, window] {
        // window_ is assigned after makeWindow() returns, so size changes during creation are not
        // remembered, nor are those of a window already given up.
        if (window == window_) {
            lastSize_ = window->size();
        }
    };
    connect(window, &QWindow::widthChanged, this, remember);
    connect(window, &QWindow::heightChanged, this, remember);
    ShellWindows::onClose(window, this, [this, window] {
        if (window == window_) {
            userClosing();
        }
    });
    // After the close watcher, so that a close held for the question is
    // held before it hears of it.
    window->installEventFilter(this);
    return window;
}

void DetachedPanelController::showDetachedWindow(bool alwaysOnTop, std::optional<QPoint> anchor) {
    if (!windows_) {
        return;
    }
    bool newlyMade = false;
    if (!window_) {
        window_ = makeWindow();
        if (!window_) {
            return;
        }
        newlyMade = true;
    }
    window_->setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);

    if (const auto place = origin(anchor, newlyMade)) {
        window_->setFramePosition(*place);
        // Until the window system reports the frame, the size used for placing lacks it: a
        // 600-pixel-high window with a 30-pixel title bar counts as 600, not 630. eventFilter()
        // then places it once more. A window with an anchor, or one already open, is not placed
        // again.
        placeAgainWhenFramed_ = newlyMade && !anchor && window_->frameMargins().isNull();
    }
    bringForward();
    X11Hints::setAbove(window_, alwaysOnTop);
    X11Hints::setOnAllDesktops(window_, alwaysOnTop);
}

std::optional<QPoint> DetachedPanelController::origin(const std::optional<QPoint>& anchor,
                                                      bool newlyMade) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, Placement gets no available area; whether the window is moved at all then
    // depends on its answer.
    const std::optional<QRect> available =
        screen != nullptr ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    return Placement::detachedOrigin(anchor, newlyMade, available, window_->frameGeometry().size());
}

bool DetachedPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == window_ && !closingProgrammatically_ &&
        asksBeforeClose_ && asksBeforeClose_()) {
        // Ignoring the event keeps the window open, and returning true stops it from reaching the
        // close watcher, so userClosing() does not run.
        event->ignore();
        // Queued, so the question comes after this close event has been dealt with. The function
        // is looked up by name at run time, so renaming it in the QML brings no compile error
        // here.
        QMetaObject::invokeMethod(window_, "askBeforeQuitting", Qt::QueuedConnection);
        return true;
    }
    const bool framed = (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
                        watched == window_ && !window_->frameMargins().isNull();
    if (placeAgainWhenFramed_ && framed) {
        // Cleared before the move below, which can send another Move event through this filter and
        // would otherwise place the window again.
        placeAgainWhenFramed_ = false;
        if (const auto place = origin(std::nullopt, true);
            place && *place != window_->framePosition()) {
            window_->setFramePosition(*place);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DetachedPanelController::bringForward() {
    if (!window_) {
        return;
    }
    ShellWindows::bringForward(window_);
}

void DetachedPanelController::closeWindowProgrammatically() {
    if (!window_) {
        return;
    }
    closingProgrammatically_ = true;
    QQuickWindow* window = window_;
    // Cleared before close(), so the window == window_ tests in the filter and the close watcher
    // fail: no question is asked, and panelDidClose() is not called.
    window_ = nullptr;
    window->close();
    retired_.add(window);
    closingProgrammatically_ = false;
}

void DetachedPanelController::userClosing() {
    QQuickWindow* window = window_;
    window_ = nullptr;
    // This runs while the window is handling its own close, so the window is handed to retired_
    // and not deleted on the spot.
    retired_.add(window);
    if (closingProgrammatically_ || !windows_) {
        return;
    }
    // The window controller hears of the close first, with window_ already null; afterUserClose_
    // comes after it because it may quit the program.
    windows_->panelDidClose();
    if (afterUserClose_) {
        afterUserClose_();
    }
}
