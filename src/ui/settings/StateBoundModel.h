#pragma once

#include "app/AppState.h"
#include "ui/components/StateObserver.h"
#include "ui/settings/ChoiceMenuRow.h"

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <initializer_list>
#include <vector>

// A settings model that keeps nothing of the state's own: it reads the
// application state on demand, so all it needs is to tell its view to read
// again (`changed`) whenever one of the fields it shows changes.
class StateBoundModel : public StateObserver {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)

public:
    using FieldSignal = void (LiveSession::*)();

    AppState* state() const { return state_; }
    void setState(AppState* state);
    Q_SIGNAL void stateChanged();

protected:
    // The signals of the fields the model shows.
    StateBoundModel(std::initializer_list<FieldSignal> follows, QObject* parent)
        : StateObserver(parent), follows_(follows) {}

    // For a model that must also hear a signal in some other way; called
    // after the followed signals are connected.
    virtual void followMore(AppState& state) { (void)state; }

    // A chooser's menu, owned by the model and built from the state's rows
    // each time it opens, so it never shows a stale list; empty without a
    // state.
    MenuSource* choiceMenu(std::function<std::vector<ChoiceMenuRow>(const AppState&)> rows,
                           std::function<void(const QString&)> select);

private:
    void follow(AppState& state) final;

    std::vector<FieldSignal> follows_;
};
