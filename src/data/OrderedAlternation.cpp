#include "data/OrderedAlternation.h"

#include <optional>

namespace {

QString joined(const QStringList& alternatives, qsizetype first, qsizetype last) {
    qsizetype size = 0;
    for (qsizetype i = first; i < last; ++i) {
        size += alternatives.at(i).size() + 1;
    }
    QString pattern;
    pattern.reserve(size);
    for (qsizetype i = first; i < last; ++i) {
        if (i > first) {
            pattern += QLatin1Char('|');
        }
        pattern += alternatives.at(i);
    }
    return pattern;
}

} // namespace

OrderedAlternation::OrderedAlternation(const QStringList& alternatives,
                                       QRegularExpression::PatternOptions options) {
    if (!alternatives.isEmpty()) {
        compileRange(alternatives, 0, alternatives.size(), options);
    }
}

// Halving keeps the parts in list order and costs about two compilations per
// part; a list that fits is compiled once.
void OrderedAlternation::compileRange(const QStringList& alternatives, qsizetype first,
                                      qsizetype last, QRegularExpression::PatternOptions options) {
    QRegularExpression expression(joined(alternatives, first, last), options);
    if (expression.isValid()) {
        expression.optimize();
        parts_.push_back(std::move(expression));
        return;
    }
    if (last - first == 1) {
        ++skipped_;
        return;
    }
    const qsizetype middle = first + (last - first) / 2;
    compileRange(alternatives, first, middle, options);
    compileRange(alternatives, middle, last, options);
}

QList<OrderedAlternation::Hit> OrderedAlternation::findAll(const QString& text) const {
    QList<Hit> hits;
    if (parts_.empty() || text.isEmpty()) {
        return hits;
    }
    // Searching from an offset still lets look-behinds see the text before it.
    auto search = [&](std::size_t part, qsizetype from) -> std::optional<Hit> {
        const QRegularExpressionMatch match = parts_[part].match(text, from);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return Hit{match.capturedStart(0), match.capturedLength(0)};
    };

    // The next hit of every part at or after the cursor; a cached hit that
    // starts at or after the cursor is still that part's leftmost one.
    std::vector<std::optional<Hit>> next(parts_.size());
    std::vector<bool> exhausted(parts_.size(), false);
    qsizetype cursor = 0;
    while (cursor <= text.size()) {
        std::optional<std::size_t> best;
        for (std::size_t part = 0; part < parts_.size(); ++part) {
            if (exhausted[part]) {
                continue;
            }
            if (!next[part] || next[part]->start < cursor) {
                next[part] = search(part, cursor);
                if (!next[part]) {
                    exhausted[part] = true;
                    continue;
                }
            }
            if (!best || next[part]->start < next[*best]->start) {
                best = part;
            }
        }
        if (!best) {
            break;
        }
        const Hit hit = *next[*best];
        hits.append(hit);
        // An empty hit would stall the cursor; step past it instead.
        cursor = hit.start + (hit.length > 0 ? hit.length : 1);
    }
    return hits;
}
