#pragma once

#include "audio/ASREngine.h"

#include <optional>
#include <vector>

// Where the transcription pipeline cuts its buffer into final segments,
// given the detector's spans over it. Pure rules, in seconds from the
// buffer's first sample.
//
// Every utterance that has ended inside the buffer is cut, the earliest
// first: one ends where the detector reports a gap of at least the
// trailing-silence length before later speech, or where the buffer ends in
// that much silence. How long the step that looked took does not matter, so
// a slow recogniser (which makes the steps far apart) never runs two
// utterances into one. Speech still under way is cut only when it has run
// long (8 s and a short pause, or 30 s), or when everything must go (the
// session stopped).
namespace SpeechCuts {

inline constexpr double trailingSilenceSeconds = 0.3;
inline constexpr double maxPendingSeconds = 8.0;
inline constexpr double shortPauseSeconds = 0.08;
inline constexpr double hardCapSeconds = 30.0;
inline constexpr double leadInSeconds = 0.2;
inline constexpr double cutPaddingSeconds = 0.1;

struct Cut {
    double start = 0;       // the segment: lead-in included, never before the previous cut's end
    double end = 0;         // exclusive; may equal start (nothing to recognise)
    double speechStart = 0; // the first and last detected speech inside
    double speechEnd = 0;
    bool operator==(const Cut&) const = default;
};

struct Plan {
    std::vector<Cut> cuts; // earliest first
    // Seconds removed from the front of the buffer: the end of the last cut.
    double consumed = 0;
    // Speech left after the cuts, from its lead-in; none when no speech is left.
    std::optional<double> restSpeechStart;
};

// `secs` is the buffer's length; `everything` cuts speech still under way
// too, up to its last span (and a little padding).
Plan plan(const std::vector<SpeechSpan>& spans, double secs, bool everything = false);

} // namespace SpeechCuts
