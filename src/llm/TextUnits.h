#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Cuts by user-perceived characters (extended grapheme clusters) beyond the
// counting and left cut of data/TextGraphemes.h.
namespace TextUnits {

// The UTF-16 offset just past the first `count` clusters (the text's size
// when it has fewer).
qsizetype offsetAfter(QStringView text, qsizetype count);

// The last `count` clusters (the whole text when it has fewer).
QString rightGraphemes(const QString& text, qsizetype count);

// Each cluster as a string of its own.
QStringList graphemes(const QString& text);

} // namespace TextUnits
