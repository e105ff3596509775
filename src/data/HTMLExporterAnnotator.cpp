/*
 * Marks glossary terms and corrected misrecognitions in a text and writes the result as escaped
 * HTML. The Annotator constructor turns both input lists into one rule list, sorts it, and builds
 * the matcher and a lower-case lookup from the sorted order. annotateInto then walks the matcher's
 * hits, escapes the text between them, looks up the rule of each hit and has appendMark write it.
 * Calls that are not plain also raise the hit counters kept in the Annotator.
 */
#include "data/HTMLExporterAnnotator.h"
#include "data/TextGraphemes.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace HTMLExporter {

namespace {

// This set must equal the one in the lookarounds of boundaryPattern. It is ASCII only, so a
// Chinese term gets no guard and can match in the middle of running text.
bool isGuardedScalar(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'_';
}

char32_t firstScalar(const QString& text) {
    return text.isEmpty() ? 0 : QStringView(text).toUcs4().value(0);
}

char32_t lastScalar(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const qsizetype size = text.size();
    if (size >= 2 && text.at(size - 1).isLowSurrogate() && text.at(size - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(size - 2), text.at(size - 1));
    }
    return text.at(size - 1).unicode();
}

QString termID(qsizetype index) {
    return QStringLiteral("term-") + QString::number(index);
}

} // namespace

void appendEscapedHTML(QString& out, QStringView text) {
    // Runs without markup characters go in whole.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String entity;
        switch (text[i].unicode()) {
        case '&':
            entity = QLatin1String("&amp;");
            break;
        case '<':
            entity = QLatin1String("&lt;");
            break;
        case '>':
            entity = QLatin1String("&gt;");
            break;
        case '"':
            entity = QLatin1String("&quot;");
            break;
        case '\'':
            entity = QLatin1String("&#39;");
            break;
        // Goes on to the next character of the loop, so the current run simply grows. For "a&b"
        // the ampersand at index 1 flushes "a", adds its entity and sets run to 2; the append
        // after the loop writes "b".
        default:
            continue;
        }
        out.append(text.sliced(run, i - run));
        out.append(entity);
        run = i + 1;
    }
    out.append(text.sliced(run));
}

QString escapeHTML(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    appendEscapedHTML(out, text);
    return out;
}

bool needsStartGuard(const QString& pattern) {
    return isGuardedScalar(firstScalar(pattern));
}

bool needsEndGuard(const QString& pattern) {
    return isGuardedScalar(lastScalar(pattern));
}

// Each end is guarded on its own: "C++" cannot match right after an ASCII letter, digit or
// underscore, but it ends in a plus sign, gets no end guard and so is still found in "C++11".
QString boundaryPattern(const QString& pattern) {
    QString result = QRegularExpression::escape(pattern);
    if (needsStartGuard(pattern)) {
        result.prepend(QLatin1String("(?<![A-Za-z0-9_])"));
    }
    if (needsEndGuard(pattern)) {
        result.append(QLatin1String("(?![A-Za-z0-9_])"));
    }
    return result;
}

Annotator::Annotator(const QList<SavedSession::Term>& terms,
                     const QList<TermReplacement>& replacements) {
    struct IndexedTerm {
        QString id;
        QString text;
    };
    QSet<QString> seen;
    QHash<QString, IndexedTerm> termIndex;

    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QString trimmed = terms.at(i).term.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const QString key = trimmed.toLower();
        if (!termIndex.contains(key)) {
            // The id takes the position in the list, not a running count, so a skipped blank entry
            // does not shift the ids after it.
            termIndex.insert(key, IndexedTerm{termID(i), trimmed});
        }
        if (!seen.contains(key)) {
            seen.insert(key);
            rules_.push_back(MatchRule{trimmed, trimmed, termID(i), false});
        }
    }

    for (const TermReplacement& replacement : replacements) {
        const QString wrong = replacement.wrong.trimmed();
        const QString right = replacement.right.trimmed();
        if (wrong.isEmpty() || right.isEmpty()) {
            continue;
        }
        const QString key = wrong.toLower();
        // A wrong spelling that is itself a glossary term, or that an earlier replacement already
        // covers, adds no rule: the earlier one wins.
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        MatchRule rule{wrong, right, std::nullopt, true};
        // If the right wording is in the glossary, the glossary's spelling is used and the mark
        // carries its id. With "Qt" as entry 0, replacing "cute" by "qt" shows "Qt" with the id
        // "term-0".
        if (const auto term = termIndex.constFind(right.toLower()); term != termIndex.cend()) {
            rule.canonical = term->text;
            rule.termID = term->id;
        }
        rules_.push_back(std::move(rule));
    }

    std::vector<qsizetype> lengths;
    lengths.reserve(rules_.size());
    for (const MatchRule& rule : rules_) {
        lengths.push_back(TextGraphemes::count(rule.pattern));
    }
    std::vector<std::size_t> order(rules_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Longer patterns go first; at equal length glossary terms precede replacements, and the
    // stable sort keeps the rest in input order. Indices are sorted instead of the rules, because
    // lengths is indexed by the unsorted positions.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (lengths[a] != lengths[b]) {
            return lengths[a] > lengths[b];
        }
        return !rules_[a].isReplacement && rules_[b].isReplacement;
    });
    std::vector<MatchRule> sorted;
    sorted.reserve(rules_.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(rules_[i]));
    }
    rules_ = std::move(sorted);

    QList<LiteralAlternation::Alternative> alternatives;
    alternatives.reserve(static_cast<qsizetype>(rules_.size()));
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const QString& pattern = rules_[i].pattern;
        // Stores positions in the sorted list, so it can only be filled after the sort. Keys do
        // not collide, since seen let each lower-cased pattern in once.
        ruleByLowerPattern_.insert(pattern.toLower(), static_cast<qsizetype>(i));
        alternatives.append({pattern, needsStartGuard(pattern), needsEndGuard(pattern)});
    }
    matcher_ = LiteralAlternation(alternatives);
}

Annotator::Result Annotator::annotate(const QString& text, bool plain) {
    Result result;
    result.html.reserve(text.size() + text.size() / 8);
    result.matched = annotateInto(result.html, text, plain);
    return result;
}

bool Annotator::annotateInto(QString& out, const QString& text, bool plain) {
    if (matcher_.isEmpty() || text.isEmpty()) {
        appendEscapedHTML(out, text);
        return false;
    }
    const QList<LiteralAlternation::Hit> hits = matcher_.findAll(text);
    bool matched = false;
    const QStringView whole(text);
    qsizetype cursor = 0;
    for (const LiteralAlternation::Hit& hit : hits) {
        // Drops a hit that overlaps text already written: after one covering indices 0 to 4, a hit
        // starting at 3 is skipped, so nothing is written twice.
        if (hit.length == 0 || hit.start < cursor) {
            continue;
        }
        appendEscapedHTML(out, whole.sliced(cursor, hit.start - cursor));
        const QStringView hitText = whole.sliced(hit.start, hit.length);
        const QString key = hitText.toString().toLower();
        const auto found = ruleByLowerPattern_.constFind(key);
        if (found == ruleByLowerPattern_.cend()) {
            // Case-insensitive matching and lower-casing can disagree
            // (Kelvin sign, long s); such a hit stays unmarked.
            appendEscapedHTML(out, hitText);
        } else {
            const MatchRule& rule = rules_[static_cast<std::size_t>(*found)];
            matched = true;
            // A plain call marks the text but leaves the counters alone. Otherwise a correction
            // linked to a glossary term counts both as a hit of that term and as a correction.
            if (!plain) {
                if (rule.termID) {
                    ++termHits_[*rule.termID];
                }
                if (rule.isReplacement) {
                    ++totalCorrectedCount_;
                    // Keyed in lower case, so "cute" and "Cute" share one entry, which keeps the
                    // spelling seen first.
                    auto entry = replacementHits_.find(key);
                    if (entry == replacementHits_.end()) {
                        entry = replacementHits_.insert(
                            key, ReplacementHit{hitText.toString(), rule.canonical});
                    }
                    ++entry->count;
                }
            }
            appendMark(out, rule, hitText, plain);
        }
        cursor = hit.start + hit.length;
    }
    appendEscapedHTML(out, whole.sliced(cursor));
    return matched;
}

void Annotator::appendMark(QString& out, const MatchRule& rule, QStringView matched,
                           bool plain) const {
    const bool corrected = rule.isReplacement && !plain;
    // The tag stays open here; each branch below closes it after its own attributes.
    out += corrected ? QLatin1String(R"(<mark class="term-ref term-corrected")")
                     : QLatin1String(R"(<mark class="term-ref")");
    if (rule.termID) {
        out += QLatin1String(R"( data-term=")");
        out += *rule.termID;
        out += QLatin1Char('"');
    }
    // A glossary hit keeps the spelling of the text. A replacement shows the canonical wording,
    // and only the form that is not plain also records the original.
    if (!rule.isReplacement) {
        out += QLatin1Char('>');
        appendEscapedHTML(out, matched);
    } else if (plain) {
        out += QLatin1Char('>');
        appendEscapedHTML(out, rule.canonical);
    } else {
        out += QLatin1String(R"( data-corrected=")");
        appendEscapedHTML(out, rule.canonical);
        out += QLatin1String(R"(" data-original=")");
        appendEscapedHTML(out, matched);
        out += QStringLiteral(R"(" title="已按术语表校准（原转写：)");
        appendEscapedHTML(out, matched);
        out += QStringLiteral(R"(）">)");
        appendEscapedHTML(out, rule.canonical);
    }
    out += QLatin1String("</mark>");
}

} // namespace HTMLExporter
