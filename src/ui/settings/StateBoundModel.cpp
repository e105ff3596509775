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

MenuSource* StateBoundModel::choiceMenu(std::function<std::vector<ChoiceMenuRow>(const AppState&)> rows,
                                        std::function<void(const QString&)> select) {
    return new FunctionMenuSource(
        [this, rows = std::move(rows), select = std::move(select)] {
            if (!state_) {
                return std::vector<MenuEntry>{};
            }
            return menuEntries(rows(*state_), select);
        },
        this);
}
