#pragma once

// Pieces of an exported page, cut out by their surrounding markup, for the
// tests of the page's parts.

#include <QString>

namespace PageMarkup {

// The text between the first `open` and the next `close` after it.
inline QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype from = text.indexOf(open);
    if (from < 0) {
        return QStringLiteral("<missing %1>").arg(open);
    }
    const qsizetype start = from + open.size();
    return text.mid(start, text.indexOf(close, start) - start);
}

// The page without its stylesheet, script and data block: only what the
// renderers wrote.
inline QString bodyMarkup(const QString& page) {
    return between(page, QStringLiteral("<body>"), QStringLiteral("<script id=\"quillmere-data\""));
}

inline QString metaValue(const QString& page, const QString& label) {
    return between(page, QStringLiteral("<dt>") + label + QStringLiteral("</dt><dd>"),
                   QStringLiteral("</dd>"));
}

inline QString dataBlock(const QString& page) {
    return between(page,
                   QStringLiteral("<script id=\"quillmere-data\" type=\"application/json\">\n"),
                   QStringLiteral("\n  </script>"));
}

} // namespace PageMarkup
