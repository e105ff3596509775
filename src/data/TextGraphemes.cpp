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

} // namespace TextGraphemes
