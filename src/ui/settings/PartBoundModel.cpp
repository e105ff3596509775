/*
 * Swaps a model's connections by replacing the object that scopes them, and builds chooser menus
 * from callbacks.
 */
#include "ui/settings/PartBoundModel.h"

PartBoundModel::PartBoundModel(QObject* parent) : QObject(parent) {}

PartBoundModel::~PartBoundModel() = default;

void PartBoundModel::refollow() {
    // Destroying the old context breaks its connections before follow() makes new ones.
    delete scope_;
    scope_ = new QObject(this);
    follow();
    Q_EMIT changed();
}

MenuSource* PartBoundModel::choiceMenu(std::function<std::vector<ChoiceMenuRow>()> rows,
                                       std::function<void(const QString&)> select) {
    return new FunctionMenuSource(
        [rows = std::move(rows), select = std::move(select)] {
            return menuEntries(rows(), select);
        },
        this);
}
