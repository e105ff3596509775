#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QWindow;

// The clock of a small looping animation: `step` goes round from 0 to
// `steps` − 1, one step every `interval` milliseconds, while `item` is
// visible in a window that is shown; otherwise it stands still and wakes
// nothing.
//
// A continuous animation (an animator, a busy indicator) makes the scene
// graph draw a frame as often as it can; under software rendering that is a
// core's worth of drawing for a dot or an arc, and it went on behind a
// hidden popup. Here a frame is drawn only when a step changes what shows,
// a dozen times a second, and the drawing is the moved item's own rectangle.
class StepClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit StepClock(QObject* parent = nullptr);

    QQuickItem* item() const { return item_; }
    void setItem(QQuickItem* item);
    Q_SIGNAL void itemChanged();
    int interval() const { return timer_.interval(); }
    void setInterval(int milliseconds);
    Q_SIGNAL void intervalChanged();
    int steps() const { return steps_; }
    void setSteps(int steps);
    Q_SIGNAL void stepsChanged();
    int step() const { return step_; }
    Q_SIGNAL void stepChanged();
    bool running() const { return timer_.isActive(); }
    Q_SIGNAL void runningChanged();

    // Whether an item this clock drives can be seen at all: visible itself,
    // in a window that is shown and not minimised.
    static bool onScreen(const QQuickItem* item);

private:
    void follow(QQuickWindow* window);
    void update();
    void advance();

    QPointer<QQuickItem> item_;
    QPointer<QWindow> window_;
    QMetaObject::Connection windowVisibility_;
    QTimer timer_;
    int steps_ = 1;
    int step_ = 0;
};
