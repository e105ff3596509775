#include "ui/panel/StateFollower.h"

#include "app/AppState.h"
#include "ui/panel/StateWatch.h"

StateFollower::StateFollower(QObject* parent) : StateObserver(parent) {}

StateFollower::~StateFollower() = default;

void StateFollower::attach(AppState* state) {
    observe(state);
    refresh();
}

void StateFollower::follow(AppState& state) {
    new StateWatch(
        state, [this] { refresh(); }, followScope());
}
