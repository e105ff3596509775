/*
 * Runs a timer only while the item can be seen. Changes of the item, its window or either one's
 * visibility all end in update(), which compares what onScreen() says with the timer and starts or
 * stops it. Each timeout moves the step on through advance().
 */
#include "ui/components/StepClock.h"

#include <QQuickWindow>

#include <algorithm>

StepClock::StepClock(QObject* parent) : QObject(parent) {
    // A missed millisecond does not show in a spinner; coarse timers let the
    // system gather wake-ups.
    timer_.setTimerType(Qt::CoarseTimer);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &StepClock::advance);
}

void StepClock::setItem(QQuickItem* item) {
    if (item_ == item) {
        return;
    }
    if (item_) {
        disconnect(item_, nullptr, this, nullptr);
    }
    item_ = item;
    if (item_) {
        connect(item_, &QQuickItem::visibleChanged, this, &StepClock::update);
        connect(item_, &QQuickItem::windowChanged, this, &StepClock::follow);
        // Queued, so update() runs after the item is gone: item_ is null by then, onScreen()
        // answers false and the timer stops.
        connect(item_, &QObject::destroyed, this, &StepClock::update, Qt::QueuedConnection);
    }
    follow(item_ ? item_->window() : nullptr);
    Q_EMIT itemChanged();
}

void StepClock::setInterval(int milliseconds) {
    // A QTimer with interval 0 fires on every pass of the event loop, so 1 is the least allowed.
    milliseconds = std::max(milliseconds, 1);
    if (timer_.interval() == milliseconds) {
        return;
    }
    timer_.setInterval(milliseconds);
    Q_EMIT intervalChanged();
}

void StepClock::setSteps(int steps) {
    steps = std::max(steps, 1);
    if (steps_ == steps) {
        return;
    }
    steps_ = steps;
    Q_EMIT stepsChanged();
    // At step 7, going from 12 steps to 8 keeps the step, while going to 5 starts again at 0.
    if (step_ >= steps_) {
        step_ = 0;
        Q_EMIT stepChanged();
    }
}

bool StepClock::onScreen(const QQuickItem* item) {
    if (item == nullptr || !item->isVisible()) {
        return false;
    }
    const QQuickWindow* window = item->window();
    return window != nullptr && window->isVisible() && window->visibility() != QWindow::Minimized;
}

void StepClock::follow(QQuickWindow* window) {
    if (window_ != window) {
        disconnect(windowVisibility_);
        window_ = window;
        if (window_) {
            windowVisibility_ =
                connect(window_, &QWindow::visibilityChanged, this, &StepClock::update);
        }
    }
    update();
}

void StepClock::update() {
    const bool wanted = onScreen(item_);
    // Starting a running timer again would restart its current interval, so nothing is done unless
    // the state differs. The step is kept over a stop.
    if (wanted == timer_.isActive()) {
        return;
    }
    if (wanted) {
        timer_.start();
    } else {
        timer_.stop();
    }
    Q_EMIT runningChanged();
}

void StepClock::advance() {
    step_ = (step_ + 1) % steps_;
    Q_EMIT stepChanged();
}
