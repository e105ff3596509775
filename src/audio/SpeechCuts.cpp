#include "audio/SpeechCuts.h"

#include <algorithm>

namespace SpeechCuts {

Plan plan(const std::vector<SpeechSpan>& spans, double secs, bool everything) {
    Plan result;
    std::size_t first = 0; // the first span not yet cut
    const auto cut = [&](std::size_t last, double end) {
        const double start = std::max(result.consumed, spans[first].start - leadInSeconds);
        result.cuts.push_back({.start = start,
                               .end = std::max(start, end),
                               .speechStart = spans[first].start,
                               .speechEnd = std::min(secs, spans[last].end)});
        result.consumed = std::max(result.consumed, end);
        first = last + 1;
    };

    // Utterances that ended before later speech.
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        if (spans[i + 1].start - spans[i].end >= trailingSilenceSeconds) {
            cut(i, std::min(secs, spans[i].end + cutPaddingSeconds));
        }
    }
    if (first == spans.size()) {
        return result;
    }

    // The last utterance: ended, long, or to go anyway.
    const std::size_t last = spans.size() - 1;
    const double lastEnd = spans[last].end;
    const double silence = secs - lastEnd;
    const double buffered = secs - result.consumed;
    if (silence >= trailingSilenceSeconds || everything) {
        cut(last, std::min(secs, lastEnd + cutPaddingSeconds));
    } else if (silence >= shortPauseSeconds && buffered >= maxPendingSeconds) {
        cut(last, lastEnd);
    } else if (buffered >= hardCapSeconds) {
        cut(last, secs);
    } else {
        result.restSpeechStart = std::max(result.consumed, spans[first].start - leadInSeconds);
    }
    return result;
}

} // namespace SpeechCuts
