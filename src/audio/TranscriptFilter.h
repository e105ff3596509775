#pragma once

#include "audio/ASRSegment.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the transcription pipeline lets through of a recogniser's output:
// known hallucinated sign-offs, silence guesses, punctuation-only pieces and
// degenerate repetitions are dropped before any text leaves the pipeline.
namespace TranscriptFilter {

struct FilteredText {
    QString text;
    QStringList lowConfidenceWords;

    bool operator==(const FilteredText&) const = default;
};

// Phrases that recognisers invent over silence or music (video sign-offs,
// subtitle credits, calls to subscribe). Matched as case-sensitive substrings.
const QStringList& defaultHallucinationBlacklist();

// The per-piece test: not a guess at silence, no blacklisted phrase, and at
// least one letter, mark or digit.
bool isUsableSegment(const ASRSegment& segment, const QStringList& blacklist);

// The usable pieces joined with spaces, cleaned, and checked for runaway
// repetition; none when nothing usable remains.
std::optional<FilteredText> filter(const std::vector<ASRSegment>& segments,
                                   const QStringList& blacklist);

} // namespace TranscriptFilter
