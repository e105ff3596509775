#pragma once

#include "app/TranscriptTypes.h"
#include "data/SavedSession.h"

// Between the lines and cards on screen and their stored form. What only the
// screen needs (ids, the pending mark, the uncertain words) is not stored;
// opened lines and cards get fresh ids.
namespace TranscriptMapping {

inline SavedSession::Line toStored(const TranscriptLine& line) {
    return {.text = line.text,
            .date = line.date,
            .speaker = line.speaker,
            .originalText = line.originalText,
            .unrecognized = line.unrecognized,
            .recognizedText = line.recognizedText};
}

inline SavedSession::Term toStored(const TermCard& card) {
    return {.term = card.term, .expansion = card.expansion, .explanation = card.explanation};
}

inline TranscriptLine toScreen(const SavedSession::Line& stored) {
    TranscriptLine line;
    line.text = stored.text;
    line.speaker = stored.speaker;
    line.date = stored.date;
    line.unrecognized = stored.unrecognized;
    // A stored original equal to the text is no edit.
    if (stored.originalText && *stored.originalText != stored.text) {
        line.originalText = stored.originalText;
    }
    line.recognizedText = stored.recognizedText;
    return line;
}

inline TermCard toScreen(const SavedSession::Term& stored) {
    TermCard card;
    card.term = stored.term;
    card.expansion = stored.expansion;
    card.explanation = stored.explanation;
    return card;
}

inline QList<SavedSession::Line> storedLines(const QList<TranscriptLine>& lines) {
    QList<SavedSession::Line> stored;
    stored.reserve(lines.size());
    for (const TranscriptLine& line : lines) {
        stored.append(toStored(line));
    }
    return stored;
}

} // namespace TranscriptMapping
