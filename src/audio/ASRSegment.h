#pragma once

#include <QString>
#include <QStringList>

// One piece of recognised text as an engine returns it.
struct ASRSegment {
    QString text;
    // 0 to 1; the pipeline drops pieces at 0.6 or above.
    float noSpeechProb = 0.0f;
    // Words the recogniser is unsure of, handed on with the final text.
    QStringList lowConfidenceWords;

    bool operator==(const ASRSegment&) const = default;
};
