#pragma once

#include "data/TextGraphemes.h"
#include "data/UserTerms.h"

#include <QRegularExpression>

#include <algorithm>

// The term list's corrections read the plain way: every alias, longest
// first, as one case-insensitive regular expression run over the text the
// earlier ones left. Slow (a parse and one expression per alias on every
// call) but obviously right; the compiled corrector must agree with it.
inline QString regexCorrections(const QString& text, const QStringList& lines) {
    struct Pair {
        QString alias;
        QString canonical;
        qsizetype length;
    };
    QList<Pair> pairs;
    for (const UserTerms::Entry& entry : UserTerms::entries(lines)) {
        for (const QString& alias : entry.aliases) {
            if (!alias.isEmpty()) {
                pairs.append({alias, entry.canonical, TextGraphemes::count(alias)});
            }
        }
    }
    std::ranges::stable_sort(pairs, std::ranges::greater{}, &Pair::length);
    QString result = text;
    for (const Pair& pair : pairs) {
        QString pattern = QRegularExpression::escape(pair.alias);
        if (std::ranges::all_of(pair.alias, [](QChar c) { return c.unicode() <= 0x7F; })) {
            pattern = QStringLiteral("(?-i:(?<![A-Za-z0-9]))") + pattern +
                      QStringLiteral("(?-i:(?![A-Za-z0-9]))");
        }
        const QRegularExpression regex(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!regex.isValid()) {
            continue;
        }
        QString replaced;
        qsizetype copiedUpTo = 0;
        for (auto it = regex.globalMatch(result); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            replaced += QStringView(result).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
            replaced += pair.canonical;
            copiedUpTo = match.capturedEnd();
        }
        replaced += QStringView(result).mid(copiedUpTo);
        result = std::move(replaced);
    }
    return result;
}
