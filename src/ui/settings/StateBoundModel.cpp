#include "ui/settings/StateBoundModel.h"

void StateBoundModel::setState(AppState* state) {
    if (state_ == state) {
        return;
    }
    if (state_) {
        disconnect(state_, nullptr, this, nullptr);
    }
    state_ = state;
    if (state_) {
        for (const FieldSignal signal : follows_) {
            connect(state_, signal, this, &StateBoundModel::changed);
        }
        followMore(*state_);
    }
    Q_EMIT stateChanged();
    Q_EMIT changed();
}
