#include "ui/panel/StateFollower.h"

#include "app/AppState.h"
#include "ui/panel/StateWatch.h"

StateFollower::StateFollower(QObject* parent) : QObject(parent) {}

StateFollower::~StateFollower() = default;

void StateFollower::attach(AppState* state) {
    delete watch_;
    watch_ = nullptr;
    state_ = state;
    if (state_) {
        watch_ = new StateWatch(*state_, [this] { refresh(); }, this);
    }
    refresh();
}
