#include "data/LiteralAlternation.h"

#include <algorithm>

namespace {

// Simple case folding of every code point; the result has the same length
// (a fold that would change the UTF-16 length keeps the original), so its
// positions are those of the text.
QString folded(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    const QChar* src = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = src[i];
        if (c.unicode() < 0x80) {
            // ASCII folds to its lower case; the common case, kept cheap.
            dst[i] = c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
        } else if (c.isHighSurrogate() && i + 1 < size && src[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, src[i + 1]);
            const char32_t fold = QChar::toCaseFolded(code);
            const bool stays = QChar::requiresSurrogates(fold);
            dst[i] = stays ? QChar(QChar::highSurrogate(fold)) : c;
            dst[i + 1] = stays ? QChar(QChar::lowSurrogate(fold)) : src[i + 1];
            ++i;
        } else {
            dst[i] = c.toCaseFolded();
        }
    }
    return out;
}

bool isValidUTF16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) {
                return false;
            }
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// The guard class [A-Za-z0-9_], compared case-insensitively as the
// expression would (so the Kelvin sign counts as a letter).
bool isGuardCharacter(QChar foldedUnit) {
    const char16_t c = foldedUnit.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

} // namespace

LiteralAlternation::LiteralAlternation(const QList<Alternative>& alternatives)
    : alternatives_(alternatives.cbegin(), alternatives.cend()) {
    for (qsizetype index = 0; index < alternatives.size(); ++index) {
        const Alternative& alternative = alternatives.at(index);
        if (alternative.text.isEmpty() || !isValidUTF16(alternative.text)) {
            continue;
        }
        std::int32_t node = 0;
        for (const QChar unit : folded(alternative.text)) {
            std::int32_t next = child(node, unit.unicode());
            if (next < 0) {
                next = static_cast<std::int32_t>(nodes_.size());
                nodes_.push_back(Node{});
                auto& edges = nodes_[static_cast<std::size_t>(node)].edges;
                const auto at =
                    std::lower_bound(edges.begin(), edges.end(), unit.unicode(),
                                     [](const Edge& edge, char16_t u) { return edge.unit < u; });
                edges.insert(at, Edge{unit.unicode(), next});
            }
            node = next;
        }
        // Indices arrive in ascending order, so `ends` stays sorted.
        nodes_[static_cast<std::size_t>(node)].ends.push_back(index);
    }
}

std::int32_t LiteralAlternation::child(std::int32_t node, char16_t unit) const {
    const auto& edges = nodes_[static_cast<std::size_t>(node)].edges;
    const auto at = std::lower_bound(edges.begin(), edges.end(), unit,
                                     [](const Edge& edge, char16_t u) { return edge.unit < u; });
    return at != edges.end() && at->unit == unit ? at->node : -1;
}

QList<LiteralAlternation::Hit> LiteralAlternation::findAll(const QString& text) const {
    QList<Hit> hits;
    if (isEmpty() || text.isEmpty()) {
        return hits;
    }
    const QString fold = folded(text);
    const qsizetype size = fold.size();
    qsizetype position = 0;
    while (position < size) {
        // A hit never starts inside a surrogate pair.
        if (position > 0 && text.at(position).isLowSurrogate() &&
            text.at(position - 1).isHighSurrogate()) {
            ++position;
            continue;
        }
        const bool wordBefore = position > 0 && isGuardCharacter(fold.at(position - 1));
        std::optional<Hit> best;
        std::int32_t node = 0;
        for (qsizetype end = position; end < size;) {
            node = child(node, fold.at(end).unicode());
            if (node < 0) {
                break;
            }
            ++end;
            const bool wordAfter = end < size && isGuardCharacter(fold.at(end));
            for (const qsizetype index : nodes_[static_cast<std::size_t>(node)].ends) {
                if (best && best->alternative < index) {
                    break;
                }
                const Alternative& alternative = alternatives_[static_cast<std::size_t>(index)];
                if ((alternative.guardStart && wordBefore) || (alternative.guardEnd && wordAfter)) {
                    continue;
                }
                best = Hit{position, end - position, index};
                break;
            }
        }
        if (best) {
            hits.append(*best);
            position += best->length;
        } else {
            ++position;
        }
    }
    return hits;
}
