#pragma once

#include "app/AppState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>
#include <vector>

// A settings model that keeps nothing of the state's own: it reads the
// application state on demand, so all it needs is to tell its view to read
// again (`changed`) whenever one of the fields it shows changes.
class StateBoundModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)

public:
    using FieldSignal = void (AppStateFields::*)();

    AppState* state() const { return state_; }
    // Drops the old state's connections, so that a state the model has left
    // no longer reaches its view.
    void setState(AppState* state);
    Q_SIGNAL void stateChanged();
    Q_SIGNAL void changed();

protected:
    // The signals of the fields the model shows.
    StateBoundModel(std::initializer_list<FieldSignal> follows, QObject* parent)
        : QObject(parent), follows_(follows) {}

    // For a model that must also hear a signal in some other way; called
    // after the followed signals are connected.
    virtual void followMore(AppState& state) { (void)state; }

    QPointer<AppState> state_;

private:
    std::vector<FieldSignal> follows_;
};
