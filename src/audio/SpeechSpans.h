#pragma once

#include "audio/ASREngine.h"

#include <span>
#include <vector>

// Speech spans from the detector's speech probabilities, one per 32 ms
// window, by the rules the detector's library applies when it examines a
// whole buffer at once. Probabilities gathered a few windows at a time thus
// give the spans one detection over the same windows would.
//
// The rules, in sample positions of the windows' starts:
// - speech starts at a window at or above `threshold` and ends at the first
//   window of a pause (below `threshold` − 0.15) that lasts `minSilenceMs`;
//   speech that ends this way no longer than `minSpeechMs` is dropped;
// - speech that runs past `maxSpeechSeconds` (less one window and both
//   paddings) is split at its last pause of more than 98 ms, or where it is;
// - speech still under way at the end runs to the end of the last window;
// - spans less than 200 ms apart are joined, then spans of less than
//   `minSpeechMs` are dropped;
// - each span is widened by `speechPadMs` on both sides, within the buffer;
//   where two spans are closer than twice that, each takes half the gap.
// Times are rounded to hundredths of a second, as the library reports them.
namespace SpeechSpans {

inline constexpr int sampleRate = 16000;
inline constexpr int windowSamples = 512;

struct Rules {
    float threshold = 0.5f;
    int minSpeechMs = 250;
    int minSilenceMs = 300;
    float maxSpeechSeconds = 28.0f;
    int speechPadMs = 100;
};

// Spans in seconds from the first window's start, in time order.
std::vector<SpeechSpan> fromProbabilities(std::span<const float> probabilities, const Rules& rules);

} // namespace SpeechSpans
