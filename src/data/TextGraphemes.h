#pragma once

#include <QString>

// Counting and cutting text by user-perceived characters (grapheme clusters),
// so that an emoji or a letter with a combining mark counts as one.
namespace TextGraphemes {

qsizetype count(const QString& text);

// The first `n` user-perceived characters (the whole text when it is shorter).
QString left(const QString& text, qsizetype n);

} // namespace TextGraphemes
