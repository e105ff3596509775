#include "ui/panel/BacktabStop.h"

#include <QKeyEvent>

BacktabStop::BacktabStop(QObject* parent) : QObject(parent) {}

void BacktabStop::setTarget(QQuickItem* target) {
    if (target_ == target) {
        return;
    }
    if (target_) {
        disconnect(windowChange_);
    }
    target_ = target;
    watch(target_ ? target_->window() : nullptr);
    if (target_) {
        // A view is put in its window after it is made, and a panel can be
        // moved to another window (detached from the tray).
        windowChange_ = connect(target_, &QQuickItem::windowChanged, this, &BacktabStop::watch);
    }
    emit targetChanged();
}

void BacktabStop::watch(QQuickWindow* window) {
    if (window_ == window) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
    }
}

bool BacktabStop::stopsAtTarget(QQuickItem* focused) const {
    if (!target_ || !focused || focused == target_ || !target_->isAncestorOf(focused)) {
        return false;
    }
    if (!target_->activeFocusOnTab() || !target_->isVisible() || !target_->isEnabled()) {
        return false;
    }
    // A holder that takes no Tab leaves the key to the list, whose own
    // step back already goes before it.
    if (!focused->activeFocusOnTab()) {
        return false;
    }
    QQuickItem* previous = focused->nextItemInFocusChain(false);
    return previous && previous != focused && previous != target_ &&
           !target_->isAncestorOf(previous);
}

bool BacktabStop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool back = key->key() == Qt::Key_Backtab ||
                      (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (!back || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        return false;
    }
    QQuickItem* focused = window_->activeFocusItem();
    if (!stopsAtTarget(focused)) {
        return false;
    }
    // The list is a focus scope: given the focus, it would pass it on to
    // what held it inside. Everything between lets go first, so the list
    // itself takes the keys, with the reason its ring shows for.
    for (QQuickItem* at = focused; at && at != target_; at = at->parentItem()) {
        if (at->hasFocus()) {
            at->setFocus(false, Qt::BacktabFocusReason);
        }
    }
    target_->forceActiveFocus(Qt::BacktabFocusReason);
    emit reached();
    return true;
}
