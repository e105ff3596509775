#include "llm/TextUnits.h"

#include <QTextBoundaryFinder>

namespace TextUnits {

namespace {

QTextBoundaryFinder finderFor(QStringView text) {
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
}

} // namespace

qsizetype offsetAfter(QStringView text, qsizetype count) {
    if (count <= 0 || text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder = finderFor(text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        position = next;
    }
    return position;
}

QString rightGraphemes(const QString& text, qsizetype count) {
    if (count <= 0) {
        return {};
    }
    QTextBoundaryFinder finder = finderFor(text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0) {
            break;
        }
        position = previous;
    }
    return text.mid(position);
}

QStringList graphemes(const QString& text) {
    QStringList out;
    if (text.isEmpty()) {
        return out;
    }
    QTextBoundaryFinder finder = finderFor(text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

} // namespace TextUnits
