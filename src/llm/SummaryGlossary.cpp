#include "llm/SummaryGlossary.h"

#include "data/TextGraphemes.h"
#include "llm/TextUnits.h"

#include <QSet>

#include <algorithm>

namespace SessionSummarizer {

namespace {

// Common English words that are never the misheard side of a replacement.
const QSet<QString>& summaryStopWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"the",  "and",  "for",   "with",  "that",   "this",  "from",    "have",  "will",
              "what", "when", "where", "which", "into",   "about", "there",   "their", "they",
              "them", "then", "than",  "some",  "more",   "most",  "only",    "also",  "very",
              "just", "like", "over",  "after", "before", "under", "between", "can",   "all",
              "are",  "was",  "were",  "been",  "being",  "has",   "had",     "not",   "but",
              "you",  "our",  "out",   "use",   "used",   "using", "one",     "two"}) {
            set.insert(QString::fromLatin1(w));
        }
        return set;
    }();
    return words;
}

struct Candidate {
    QString key;
    QString label;
    int score = 0;
    int order = 0;
};

QString cut(const QString& text, qsizetype limit) {
    return TextGraphemes::count(text) > limit
               ? TextGraphemes::left(text, limit) + QStringLiteral("…")
               : text;
}

// Whether a user-perceived character is a letter or a number, judged by its
// first code point (a letter with combining marks is one letter).
bool isWordCharacter(const QString& character) {
    const QList<uint> scalars = character.toUcs4();
    return !scalars.isEmpty() && QChar::isLetterOrNumber(char32_t(scalars.first()));
}

// Maximal runs of letters and numbers, any script; everything else separates.
QStringList wordTokens(const QString& text) {
    QStringList tokens;
    QString current;
    for (const QString& character : TextUnits::graphemes(text)) {
        if (isWordCharacter(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            tokens.append(std::exchange(current, {}));
        }
    }
    if (!current.isEmpty()) {
        tokens.append(current);
    }
    return tokens;
}

QString trimQuotes(const QString& text) {
    static const QString quotes = QStringLiteral("\"'“”‘’`");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && quotes.contains(text.at(start))) {
        ++start;
    }
    while (end > start && quotes.contains(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

bool isPlausibleWrongSide(const QString& wrong) {
    const qsizetype length = TextGraphemes::count(wrong);
    bool ascii = true;
    int alphanumeric = 0;
    for (const uint scalar : wrong.toUcs4()) {
        ascii = ascii && scalar <= 127;
        alphanumeric += (scalar <= 127 && QChar::isLetterOrNumber(char32_t(scalar))) ? 1 : 0;
    }
    if (!ascii) {
        return length >= 2;
    }
    return length >= 3 && alphanumeric >= 3 && !summaryStopWords().contains(wrong.toLower());
}

} // namespace

KnownTermIndex knownTermIndex(const QList<SavedSession::Term>& sessionTerms,
                              const QList<UserTerms::Entry>& userTerms) {
    KnownTermIndex index;
    const auto add = [&](const QString& spelling) {
        const QString display = spelling.trimmed();
        if (!display.isEmpty() && !index.contains(display.toLower())) {
            index.insert(display.toLower(), display);
        }
    };
    for (const SavedSession::Term& term : sessionTerms) {
        add(term.term);
    }
    for (const UserTerms::Entry& entry : userTerms) {
        add(entry.canonical);
    }
    return index;
}

int relevanceScore(const QString& term, const QString& companion, bool fallback,
                   const QString& lowerText) {
    const QString lowerTerm = term.toLower();
    if (lowerText.contains(lowerTerm)) {
        return 4;
    }
    for (const QString& token : wordTokens(lowerTerm + QLatin1Char(' ') + companion.toLower())) {
        if (TextGraphemes::count(token) < 3) {
            continue;
        }
        if (lowerText.contains(token)) {
            return 3;
        }
        if (lowerText.contains(TextGraphemes::left(token, 3))) {
            return 2;
        }
    }
    return fallback ? 1 : 0;
}

QStringList glossaryHints(const QList<SavedSession::Term>& sessionTerms,
                          const QList<UserTerms::Entry>& userTerms, const QString& text,
                          int limit) {
    if (limit < 1) {
        return {};
    }
    const QString lowerText = text.toLower();
    QSet<QString> seen;
    QList<Candidate> candidates;
    const auto add = [&](const QString& key, const QString& label, int score) {
        seen.insert(key);
        candidates.append({key, label, score, int(candidates.size())});
    };

    for (const SavedSession::Term& card : sessionTerms) {
        const QString term = card.term.trimmed();
        if (term.isEmpty() || seen.contains(term.toLower())) {
            continue;
        }
        const QString expansion = card.expansion.trimmed();
        const QString explanation = card.explanation.trimmed();
        QString label = term;
        if (!expansion.isEmpty() && expansion.compare(term, Qt::CaseInsensitive) != 0 &&
            TextGraphemes::count(expansion) <= 48) {
            label = term + QStringLiteral("（") + expansion + QStringLiteral("）");
        } else if (!explanation.isEmpty()) {
            label = term + QStringLiteral("（") + cut(explanation, 20) + QStringLiteral("）");
        }
        add(term.toLower(), label, relevanceScore(term, expansion, false, lowerText));
    }

    for (const UserTerms::Entry& entry : userTerms) {
        const QString canonical = entry.canonical.trimmed();
        if (canonical.isEmpty() || seen.contains(canonical.toLower())) {
            continue;
        }
        const bool aliasHeard = std::ranges::any_of(entry.aliases, [&](const QString& alias) {
            return !alias.isEmpty() && lowerText.contains(alias.toLower());
        });
        const int score =
            aliasHeard
                ? 4
                : relevanceScore(canonical, entry.aliases.join(QLatin1Char(' ')), true, lowerText);
        const QString label = entry.aliases.isEmpty()
                                  ? canonical
                                  : canonical + QStringLiteral("（常见误识/同音：") +
                                        entry.aliases.join(QStringLiteral(" / ")) +
                                        QStringLiteral("）");
        add(canonical.toLower(), label, score);
    }

    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
        return a.score > b.score || (a.score == b.score && a.order < b.order);
    });
    QStringList hints;
    for (const Candidate& c : candidates) {
        if (hints.size() >= limit) {
            break;
        }
        hints.append(c.label);
    }
    return hints;
}

QString stripTrailingNote(const QString& text) {
    for (const auto& [open, close] : {std::pair{u'（', u'）'}, std::pair{u'(', u')'}}) {
        const qsizetype at = text.lastIndexOf(QChar(open));
        if (text.endsWith(QChar(close)) && at > 0) {
            return text.left(at).trimmed();
        }
    }
    return text;
}

QList<TermReplacement> sanitizeReplacements(const QList<TermReplacement>& pairs,
                                            const KnownTermIndex& index) {
    QList<TermReplacement> kept;
    if (index.isEmpty()) {
        return kept;
    }
    QSet<QString> acceptedWrong;
    for (const TermReplacement& pair : pairs) {
        const QString wrong = trimQuotes(pair.wrong.trimmed());
        const QString right = trimQuotes(pair.right.trimmed());
        if (wrong.isEmpty() || right.isEmpty() || wrong.contains(QLatin1Char('\n')) ||
            wrong.contains(QLatin1Char('\r'))) {
            continue;
        }
        QString display = index.value(right.toLower());
        if (display.isEmpty()) {
            display = index.value(stripTrailingNote(right).toLower());
        }
        const QString lowerWrong = wrong.toLower();
        if (display.isEmpty() || index.contains(lowerWrong) || lowerWrong == display.toLower() ||
            TextGraphemes::count(wrong) > 3 * TextGraphemes::count(display) + 6 ||
            !isPlausibleWrongSide(wrong) || acceptedWrong.contains(lowerWrong)) {
            continue;
        }
        acceptedWrong.insert(lowerWrong);
        kept.append(TermReplacement{wrong, display});
    }
    return kept;
}

} // namespace SessionSummarizer
