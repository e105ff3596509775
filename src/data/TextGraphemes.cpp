#include "data/TextGraphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextGraphemes {

namespace {

// Code units that stand alone: between two of them there is always a
// grapheme boundary (none extends, joins or forms a pair with its
// neighbour), so a text of only these has one grapheme per unit. Printable
// ASCII, Latin-1 letters and signs, general punctuation, CJK punctuation
// before the combining tone marks, the unified ideographs, and the
// full-width ASCII forms: most of what a transcript holds.
bool standsAlone(char16_t unit) {
    return (unit >= 0x20 && unit <= 0x7e) || (unit >= 0xa0 && unit <= 0xff && unit != 0xad) ||
           (unit >= 0x2010 && unit <= 0x2027) || (unit >= 0x3000 && unit <= 0x3029) ||
           (unit >= 0x4e00 && unit <= 0x9fff) || (unit >= 0xff01 && unit <= 0xff5e);
}

} // namespace

qsizetype count(const QString& text) {
    // Counting needs no boundary finder when every unit stands alone.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    if (std::all_of(units, units + text.size(), standsAlone)) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) {
        ++n;
    }
    return n;
}

QString left(const QString& text, qsizetype n) {
    if (n <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < n; ++i) {
        position = finder.toNextBoundary();
        if (position == -1) {
            return text;
        }
    }
    return text.left(position);
}

std::optional<qsizetype> cutAfter(QStringView text, qsizetype n) {
    n = std::max<qsizetype>(n, 0);
    // A character never spans fewer than one unit.
    if (text.size() <= n) {
        return std::nullopt;
    }
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    if (std::all_of(units, units + n + 1, standsAlone)) {
        return n;
    }
    // Grapheme rules look only at what precedes a position and the
    // character after it, so every boundary inside a prefix that ends on a
    // whole character is one of the whole text; only the prefix's own end
    // may not be. Widen the prefix until it holds n boundaries before its
    // end, or is the whole text.
    for (qsizetype window = 4 * (n + 1) + 16;; window *= 2) {
        const bool whole = window >= text.size();
        qsizetype end = whole ? text.size() : window;
        if (!whole && text[end - 1].isHighSurrogate()) {
            --end;
        }
        const QStringView part = text.first(end);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
        qsizetype position = 0;
        for (qsizetype found = 0; found < n && position != -1; ++found) {
            position = finder.toNextBoundary();
        }
        if (position != -1 && position < part.size()) {
            return position;
        }
        if (whole) {
            return std::nullopt;
        }
    }
}

bool isWellFormed(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (text.at(i).isSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace TextGraphemes
