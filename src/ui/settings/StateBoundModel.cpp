#include "ui/settings/StateBoundModel.h"

bool switchState(QPointer<AppState>& current, AppState* next, QObject* receiver) {
    if (current == next) {
        return false;
    }
    if (current) {
        QObject::disconnect(current, nullptr, receiver, nullptr);
    }
    current = next;
    return true;
}

void StateBoundModel::setState(AppState* state) {
    if (!switchState(state_, state, this)) {
        return;
    }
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
