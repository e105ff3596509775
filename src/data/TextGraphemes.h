#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Counting and cutting text by user-perceived characters (grapheme clusters),
// so that an emoji or a letter with a combining mark counts as one.
namespace TextGraphemes {

qsizetype count(const QString& text);

// The first `n` user-perceived characters (the whole text when it is shorter).
QString left(const QString& text, qsizetype n);

// Where the first `n` user-perceived characters end, when the text holds
// more than `n`; none when it holds at most `n`. Looks only at the start of
// the text, however long the rest is.
std::optional<qsizetype> cutAfter(QStringView text, qsizetype n);

// Whether every surrogate in the text is one half of a pair: text that is
// not cannot be matched or encoded reliably.
bool isWellFormed(QStringView text);

} // namespace TextGraphemes
