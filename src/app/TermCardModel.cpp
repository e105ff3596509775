/*
 * Shows the cards to views as a flat list, with each change of the list wrapped in the model's
 * begin and end calls. The count signal follows the end call, so its handlers see the finished
 * rows. New cards join at the end, so trimming takes rows from the front.
 */
#include "app/TermCardModel.h"

int TermCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TermCardModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TermCard& card = cards_.at(index.row());
    switch (role) {
    case IdRole:
        return card.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TermRole:
        return card.term;
    case ExpansionRole:
        return card.expansion;
    case ExplanationRole:
        return card.explanation;
    default:
        return {};
    }
}

QHash<int, QByteArray> TermCardModel::roleNames() const {
    return {{IdRole, "cardId"}, {TermRole, "term"}, {ExpansionRole, "expansion"},
            {ExplanationRole, "explanation"}};
}

void TermCardModel::append(const QList<TermCard>& cards) {
    if (cards.isEmpty()) {
        return;
    }
    // Both row numbers are inclusive: 3 cards added to 10 become rows 10 to 12.
    beginInsertRows({}, count(), count() + int(cards.size()) - 1);
    cards_.append(cards);
    endInsertRows();
    Q_EMIT countChanged();
}

void TermCardModel::keepNewest(int keep) {
    // A negative `keep` counts as zero and empties the list.
    const int excess = count() - std::max(keep, 0);
    if (excess <= 0) {
        return;
    }
    beginRemoveRows({}, 0, excess - 1);
    cards_.remove(0, excess);
    endRemoveRows();
    Q_EMIT countChanged();
}

void TermCardModel::setCards(const QList<TermCard>& cards) {
    if (cards == cards_) {
        return;
    }
    // Taken before the assignment, after which the sizes are equal.
    const bool countDiffers = cards.size() != cards_.size();
    beginResetModel();
    cards_ = cards;
    endResetModel();
    if (countDiffers) {
        Q_EMIT countChanged();
    }
}
