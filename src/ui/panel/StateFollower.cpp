#include "ui/panel/StateFollower.h"

#include "app/AppState.h"

StateFollower::StateFollower(QObject* parent) : StateObserver(parent) {}

StateFollower::~StateFollower() = default;

void StateFollower::attach(AppState* state) {
    observe(state);
    refresh();
}
