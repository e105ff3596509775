/*
 * Relays the session's chosen signals as changed, so views reread the state, and builds menus from
 * the state current at opening.
 */
#include "ui/settings/StateBoundModel.h"

void StateBoundModel::setState(AppState* state) {
    if (!observe(state)) {
        return;
    }
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

void StateBoundModel::follow(AppState& state) {
    for (const FieldSignal signal : follows_) {
        connect(state.session(), signal, this, &StateBoundModel::changed);
    }
    followMore(state);
}

MenuSource* StateBoundModel::choiceMenu(std::function<std::vector<ChoiceMenuRow>(const AppState&)> rows,
                                        std::function<void(const QString&)> select) {
    return new FunctionMenuSource(
        [this, rows = std::move(rows), select = std::move(select)] {
            // Checked at each opening, since the state may be set or cleared after the menu was
            // made.
            if (!state_) {
                return std::vector<MenuEntry>{};
            }
            return menuEntries(rows(*state_), select);
        },
        this);
}
