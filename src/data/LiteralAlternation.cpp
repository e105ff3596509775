#include "data/LiteralAlternation.h"

#include "data/TextGraphemes.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <string_view>
#include <utility>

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

std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())};
}

// A hit never starts on the second half of a surrogate pair.
bool insidePair(const QString& text, qsizetype position) {
    return position > 0 && text.at(position).isLowSurrogate() &&
           text.at(position - 1).isHighSurrogate();
}

} // namespace

LiteralAlternation::LiteralAlternation(const QList<Alternative>& alternatives)
    : LiteralAlternation(alternatives, Options{}) {}

LiteralAlternation::LiteralAlternation(const QList<Alternative>& alternatives, Options options)
    : options_(options), alternatives_(alternatives.cbegin(), alternatives.cend()) {
    // The texts in the form they are compared in, sorted: the texts below
    // one node of the trie are then one run of the list, and the nodes can
    // be laid out breadth first, each with its edges in one block.
    struct Key {
        QString text;
        std::int32_t alternative;
    };
    std::vector<Key> keys;
    keys.reserve(alternatives_.size());
    for (std::size_t index = 0; index < alternatives_.size(); ++index) {
        const QString& text = alternatives_[index].text;
        if (!text.isEmpty() && TextGraphemes::isWellFormed(text)) {
            keys.push_back({comparable(text), std::int32_t(index)});
        }
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const int order = units(a.text).compare(units(b.text));
        return order != 0 ? order < 0 : a.alternative < b.alternative;
    });

    struct Pending {
        std::size_t begin;
        std::size_t end;
        qsizetype depth;
    };
    std::deque<Pending> queue{{0, keys.size(), 0}};
    edgeStart_.assign(1, 0);
    endStart_.assign(1, 0);
    std::int32_t nodes = 1;
    while (!queue.empty()) {
        const Pending node = queue.front();
        queue.pop_front();
        std::size_t at = node.begin;
        // Texts that end here sort before the longer ones, in list order.
        for (; at < node.end && keys[at].text.size() == node.depth; ++at) {
            ends_.push_back(keys[at].alternative);
        }
        while (at < node.end) {
            const char16_t unit = keys[at].text.at(node.depth).unicode();
            std::size_t next = at + 1;
            while (next < node.end && keys[next].text.at(node.depth).unicode() == unit) {
                ++next;
            }
            edgeUnits_.push_back(unit);
            edgeTargets_.push_back(nodes++);
            queue.push_back({at, next, node.depth + 1});
            at = next;
        }
        edgeStart_.push_back(std::uint32_t(edgeUnits_.size()));
        endStart_.push_back(std::uint32_t(ends_.size()));
    }
}

QString LiteralAlternation::comparable(const QString& text) const {
    return options_.ignoreCase ? folded(text) : text;
}

std::int32_t LiteralAlternation::child(std::int32_t node, char16_t unit) const {
    const auto begin = edgeUnits_.begin() + edgeStart_[std::size_t(node)];
    const auto end = edgeUnits_.begin() + edgeStart_[std::size_t(node) + 1];
    const auto at = std::lower_bound(begin, end, unit);
    return at != end && *at == unit ? edgeTargets_[std::size_t(at - edgeUnits_.begin())] : -1;
}

bool LiteralAlternation::isGuardCharacter(const QString& text, const QString& fold,
                                          qsizetype at) const {
    if (at < 0 || at >= text.size()) {
        return false;
    }
    if (options_.guard == Guard::AsciiLetterOrDigit) {
        const char16_t c = text.at(at).unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    }
    // Compared case-insensitively, as the expression would.
    const char16_t c =
        options_.ignoreCase ? fold.at(at).unicode() : text.at(at).toCaseFolded().unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool LiteralAlternation::guardsHold(qsizetype alternative, const QString& text, const QString& fold,
                                    qsizetype start, qsizetype end) const {
    const Alternative& a = alternatives_[std::size_t(alternative)];
    return !(a.guardStart && isGuardCharacter(text, fold, start - 1)) &&
           !(a.guardEnd && isGuardCharacter(text, fold, end));
}

std::optional<LiteralAlternation::Hit>
LiteralAlternation::lowestAt(const QString& text, const QString& fold, qsizetype position,
                             qsizetype first, qsizetype below) const {
    std::optional<Hit> best;
    std::int32_t node = 0;
    for (qsizetype end = position; end < fold.size();) {
        node = child(node, fold.at(end).unicode());
        if (node < 0) {
            break;
        }
        ++end;
        // A longer text beats a shorter one only by coming earlier in the list.
        const auto begin = ends_.begin() + endStart_[std::size_t(node)];
        const auto stop = ends_.begin() + endStart_[std::size_t(node) + 1];
        for (auto e = std::lower_bound(begin, stop, first); e != stop && *e < below; ++e) {
            if (guardsHold(*e, text, fold, position, end)) {
                best = Hit{position, end - position, *e};
                below = *e;
                break;
            }
        }
    }
    return best;
}

QList<LiteralAlternation::Hit> LiteralAlternation::findAll(const QString& text) const {
    QList<Hit> hits;
    if (isEmpty() || text.isEmpty()) {
        return hits;
    }
    const QString fold = comparable(text);
    qsizetype position = 0;
    while (position < fold.size()) {
        if (insidePair(text, position)) {
            ++position;
            continue;
        }
        if (const auto hit =
                lowestAt(text, fold, position, 0, std::numeric_limits<qsizetype>::max())) {
            hits.append(*hit);
            position += hit->length;
        } else {
            ++position;
        }
    }
    return hits;
}

std::optional<qsizetype> LiteralAlternation::firstOccurring(const QString& text,
                                                            qsizetype first) const {
    std::optional<qsizetype> best;
    if (isEmpty() || text.isEmpty()) {
        return best;
    }
    const QString fold = comparable(text);
    for (qsizetype position = 0; position < fold.size() && best != first; ++position) {
        if (insidePair(text, position)) {
            continue;
        }
        const qsizetype below = best.value_or(std::numeric_limits<qsizetype>::max());
        if (const auto hit = lowestAt(text, fold, position, first, below)) {
            best = hit->alternative;
        }
    }
    return best;
}

QList<LiteralAlternation::Hit> LiteralAlternation::findAllOf(const QString& text,
                                                             qsizetype alternative) const {
    QList<Hit> hits;
    if (alternative < 0 || alternative >= size()) {
        return hits;
    }
    const QString& wanted = alternatives_[std::size_t(alternative)].text;
    if (wanted.isEmpty() || !TextGraphemes::isWellFormed(wanted)) {
        return hits;
    }
    const QString key = comparable(wanted);
    const QString fold = comparable(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = QStringView(fold).indexOf(key, from);
        if (at < 0) {
            break;
        }
        // A valid text never starts with the second half of a pair, so the
        // hit starts on a character.
        if (guardsHold(alternative, text, fold, at, at + key.size())) {
            hits.append({at, key.size(), alternative});
            from = at + key.size();
        } else {
            from = at + 1;
        }
    }
    return hits;
}
