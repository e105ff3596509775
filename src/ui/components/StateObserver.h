#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppState;

// Points `current` at `next` and drops the receiver's connections to the
// state it leaves, so that state no longer reaches the receiver's view;
// false when `next` is the state already.
bool switchState(QPointer<AppState>& current, AppState* next, QObject* receiver);

// What every view helper that shows part of the application state has in
// common (the panel's models and the settings' alike): it looks at one state
// at a time, follows it through the connections its follow() makes, and
// lets go of all of them when it is pointed elsewhere, so the state it left
// no longer reaches its view.
class StateObserver : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    ~StateObserver() override;

    // What the helper shows may have changed; the view reads it again.
    Q_SIGNAL void changed();

protected:
    explicit StateObserver(QObject* parent = nullptr);

    // Looks at `next` from now on: drops what followed the state it leaves,
    // then lets follow() connect to `next` (unless it is none). False, with
    // nothing done, when `next` is the state already.
    bool observe(AppState* next);

    // Connects what the helper shows to `state`: signals to this object, or
    // helpers parented to followScope().
    virtual void follow(AppState& state) = 0;

    // Lives while the current state is followed; what is parented to it (and
    // every connection whose context it is) goes when that ends.
    QObject* followScope() const { return scope_; }

    QPointer<AppState> state_;

private:
    QObject* scope_ = nullptr;
};
