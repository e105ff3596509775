#pragma once

// Readable GoogleTest failure messages for Qt types and the program's own
// small values. The build includes this header first in every test source:
// gtest's printer is a template, and a single source that compared strings
// without these overloads would leave an instantiation that prints memory
// bytes, which the linker may then pick for the whole program.
#include "audio/ASRSegment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i > 0 ? ", " : "");
        PrintTo(list[i], out);
    }
    *out << ']';
}

// As text when it is printable, else as hex, so that binary bodies stay legible.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\r' || c == '\t';
    });
    if (printable) {
        *out << "b\"" << bytes.toStdString() << '"';
    } else {
        *out << "0x" << bytes.toHex().toStdString();
    }
}

inline void PrintTo(const QUrl& url, std::ostream* out) {
    *out << '<' << url.toString().toStdString() << '>';
}

inline void PrintTo(const ASRSegment& segment, std::ostream* out) {
    *out << "{";
    PrintTo(segment.text, out);
    *out << ", " << segment.noSpeechProb << ", ";
    PrintTo(segment.lowConfidenceWords, out);
    *out << "}";
}
