#pragma once

#include "data/LiteralAlternation.h"
#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace HTMLExporter {

// The five markup characters replaced by entities; safe as element content
// and inside a double-quoted attribute.
QString escapeHTML(const QString& text);
// The same, appended to `out`.
void appendEscapedHTML(QString& out, QStringView text);

// Whether a rule's text is guarded at its start and its end: an end whose
// character is an ASCII letter, digit or "_" must not touch another such
// character, so "AI" is not found inside "OpenAI" but is inside "AI芯片".
bool needsStartGuard(const QString& pattern);
bool needsEndGuard(const QString& pattern);

// The same rule as a regular expression with look-around guards; the
// annotator's matcher has exactly the meaning of these joined with "|".
QString boundaryPattern(const QString& pattern);

// One searchable text: a glossary term, or a misrecognised form taken from
// the summary's replacements.
struct MatchRule {
    QString pattern;   // trimmed
    QString canonical; // the form shown for a correction; the term itself for a term
    std::optional<QString> termID{};
    bool isReplacement = false;

    bool operator==(const MatchRule&) const = default;
};

// How often one misrecognised form was corrected in the transcript.
struct ReplacementHit {
    QString wrong; // the hit as first heard
    QString right;
    int count = 0;

    bool operator==(const ReplacementHit&) const = default;
};

// Escapes a text for the page and wraps every glossary term and correction
// in a highlight. Marking the transcript counts hits (the page prints the
// counts); marking summary texts ("plain") counts nothing and shows a
// correction simply as its corrected form. One per rendering, one thread.
class Annotator {
public:
    struct Result {
        QString html;
        bool matched = false;

        bool operator==(const Result&) const = default;
    };

    // `terms` is the page's deduplicated glossary: entry i has the id "term-i".
    Annotator(const QList<SavedSession::Term>& terms, const QList<TermReplacement>& replacements);

    Result annotate(const QString& text, bool plain);
    // The same, appended to `out`; true when a term or correction was marked.
    bool annotateInto(QString& out, const QString& text, bool plain);

    const std::vector<MatchRule>& rules() const { return rules_; }
    bool hasPattern() const { return !matcher_.isEmpty(); }

    const QHash<QString, int>& termHits() const { return termHits_; }
    // Keyed by the lower-cased text of the hit.
    const QHash<QString, ReplacementHit>& replacementHits() const { return replacementHits_; }
    int totalCorrectedCount() const { return totalCorrectedCount_; }

private:
    void appendMark(QString& out, const MatchRule& rule, QStringView matched, bool plain) const;

    std::vector<MatchRule> rules_;
    QHash<QString, qsizetype> ruleByLowerPattern_; // index into rules_
    LiteralAlternation matcher_;                   // the rules in order, as one alternation
    QHash<QString, int> termHits_;
    QHash<QString, ReplacementHit> replacementHits_;
    int totalCorrectedCount_ = 0;
};

} // namespace HTMLExporter
