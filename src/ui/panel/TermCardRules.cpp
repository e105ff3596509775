#include "ui/panel/TermCardRules.h"

#include "data/UserTerms.h"

bool TermCardRules::showsExpansion(const QString& term, const QString& expansion) {
    return !expansion.isEmpty() && expansion.toLower() != term.toLower();
}

bool TermCardRules::isInUserTerms(const QString& term, const QStringList& userTerms) {
    return UserTerms::containsTerm(term, userTerms);
}

QString TermCardRules::addToolTip(const QString& term) {
    return QStringLiteral("将「%1」永久加入自定义术语词库").arg(term);
}
