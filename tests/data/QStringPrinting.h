#pragma once

// Readable failure messages for text comparisons. Every test source of a
// program must include this before comparing strings: gtest's printer is a
// template, and one instantiation without it would win at link time.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
