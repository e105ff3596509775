#pragma once

#include <QChar>

// Where a text's lines end. Text typed, pasted or sent by a model breaks its
// lines with any of Unicode's newline characters, not only "\n".
namespace TextLines {

// A line feed, a vertical tab, a form feed, a carriage return, or Unicode's
// next-line, line or paragraph separator.
constexpr bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace TextLines
