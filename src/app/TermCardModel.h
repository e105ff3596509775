/*
 * Keeps the cards in one list, which views read through roles and C++ callers read directly.
 * Changes go through append, keepNewest and setCards, which notify the views.
 */
#pragma once

#include "app/TranscriptTypes.h"

#include <QAbstractListModel>
#include <QList>

// The term cards of the session on screen, oldest first.
class TermCardModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Numbered above Qt::UserRole, as Qt reserves the lower values.
    enum Role { IdRole = Qt::UserRole + 1, TermRole, ExpansionRole, ExplanationRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<TermCard>& cards() const { return cards_; }
    int count() const { return int(cards_.size()); }
    bool isEmpty() const { return cards_.isEmpty(); }
    // The index must be in range: QList::at asserts it in debug builds only.
    const TermCard& at(int index) const { return cards_.at(index); }

    void append(const QList<TermCard>& cards);
    // Removes the oldest cards until at most `count` remain.
    void keepNewest(int count);
    void setCards(const QList<TermCard>& cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<TermCard> cards_;
};
