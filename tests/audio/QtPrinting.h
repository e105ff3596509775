#pragma once

// Readable GoogleTest failure messages for Qt strings.
#include "audio/ASRSegment.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i > 0 ? ", " : "") << '"' << list[i].toStdString() << '"';
    }
    *out << ']';
}

inline void PrintTo(const ASRSegment& segment, std::ostream* out) {
    *out << "{";
    PrintTo(segment.text, out);
    *out << ", " << segment.noSpeechProb << ", ";
    PrintTo(segment.lowConfidenceWords, out);
    *out << "}";
}
