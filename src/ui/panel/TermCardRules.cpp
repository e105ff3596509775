#include "ui/panel/TermCardRules.h"

#include "app/LongText.h"
#include "data/UserTerms.h"

#include <QSet>

namespace {

// Every card asks when the list changes: the list is parsed once for all of
// them (a list of tens of thousands of terms takes a while to parse), not
// once a card.
// More than a card's width holds at any size of the panel.
constexpr qsizetype shownTermCharacters = 120;

const QSet<QString>& canonicalKeys(const QStringList& lines) {
    thread_local QStringList parsed;
    thread_local QSet<QString> keys;
    if (lines != parsed) {
        keys.clear();
        for (const UserTerms::Entry& entry : UserTerms::entries(lines)) {
            keys.insert(entry.canonical.toLower());
        }
        parsed = lines;
    }
    return keys;
}

} // namespace

bool TermCardRules::showsExpansion(const QString& term, const QString& expansion) {
    return !expansion.isEmpty() && expansion.toLower() != term.toLower();
}

bool TermCardRules::isInUserTerms(const QString& term, const QStringList& userTerms) {
    // UserTerms::containsTerm() with the parse kept.
    const auto entry = UserTerms::parseLine(term);
    const QString key = (entry ? entry->canonical : term).trimmed().toLower();
    return !key.isEmpty() && canonicalKeys(userTerms).contains(key);
}

QString TermCardRules::addToolTip(const QString& term) {
    return QStringLiteral("将「%1」永久加入自定义术语词库").arg(shownTerm(term));
}

QString TermCardRules::shownTerm(const QString& text) {
    return LongText::shown(text, shownTermCharacters);
}

QString TermCardRules::shownExplanation(const QString& text) {
    return LongText::shown(text);
}

QString TermCardRules::spokenCard(const QString& term, const QString& expansion,
                                  const QString& explanation) {
    QString card = shownTerm(term);
    if (showsExpansion(term, expansion)) {
        card += QStringLiteral("（") + expansion.trimmed() + QStringLiteral("）");
    }
    const QString shown = shownExplanation(explanation).trimmed();
    if (!shown.isEmpty()) {
        card += QStringLiteral("：") + shown;
    }
    return card;
}
