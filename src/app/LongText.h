#pragma once

#include <QString>

// How much of a text the views lay out. A line of megabytes without a place
// to break it costs a text layout minutes (the cost grows with the square of
// an unbroken run) and the memory of a whole page per character, so a view
// shows the first part and "…", while the files keep the text whole and copy
// and export hand it on whole.
namespace LongText {

// About a screenful of a narrow panel; laid out in a few milliseconds even
// when nothing in it can be broken.
inline constexpr qsizetype shownCharacters = 2000;

// True when the text holds more than `limit` user-perceived characters.
bool isCut(const QString& text, qsizetype limit = shownCharacters);

// The text itself, or its first `limit` user-perceived characters and "…".
// Looks only at the start of the text, however long the rest is.
QString shown(const QString& text, qsizetype limit = shownCharacters);

} // namespace LongText
