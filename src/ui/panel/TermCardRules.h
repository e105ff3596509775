#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What a term card shows beside its term.
class TermCardRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TermCardRules(QObject* parent = nullptr) : QObject(parent) {}

    // The expansion, unless it is empty or only the term in other letter case.
    Q_INVOKABLE static bool showsExpansion(const QString& term, const QString& expansion);
    // "已在词库" in place of the add button: the term is the canonical form
    // of an entry of the term list, in any letter case (aliases do not count).
    Q_INVOKABLE static bool isInUserTerms(const QString& term, const QStringList& userTerms);
    Q_INVOKABLE static QString addToolTip(const QString& term);
    // What a card lays out: the term and the expansion stay on one line and
    // the explanation wraps, each shown up to its first part and "…"
    // (LongText), however long the model's answer was.
    Q_INVOKABLE static QString shownTerm(const QString& text);
    Q_INVOKABLE static QString shownExplanation(const QString& text);
    // The card as a screen reader says it when the keys reach it: the term,
    // its expansion where the card shows one, and the explanation, as shown.
    Q_INVOKABLE static QString spokenCard(const QString& term, const QString& expansion,
                                          const QString& explanation);
};
