#include "audio/SpeechSpans.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace SpeechSpans {

namespace {

// A stretch of speech in samples, end exclusive.
struct Run {
    int start = 0;
    int end = 0;
};

constexpr int samplesIn(int milliseconds) {
    return sampleRate * milliseconds / 1000;
}

// A pause longer than this inside speech is where overlong speech is split.
constexpr int splitPauseSamples = samplesIn(98);
// Speech this close to the next is one span with it.
constexpr int joinGapSamples = samplesIn(200);
constexpr float pauseBelowThreshold = 0.15f;
constexpr float lowestPauseLevel = 0.01f;

// How long speech may run before it is split. Whole seconds of the limit
// count; an absurd limit is none at all.
int longestSpeechSamples(float maxSeconds, int padSamples) {
    constexpr int unlimited = INT_MAX / 2;
    if (maxSeconds > 100000.0f) {
        return unlimited;
    }
    const std::int64_t samples = std::int64_t(sampleRate) * std::int64_t(maxSeconds) -
                                 windowSamples - 2 * std::int64_t(padSamples);
    return samples < 0 || samples > INT_MAX ? unlimited : int(samples);
}

// The scan over the windows: where speech starts and ends.
class RunFinder {
public:
    explicit RunFinder(const Rules& rules)
        : threshold_(rules.threshold),
          pauseLevel_(std::max(lowestPauseLevel, rules.threshold - pauseBelowThreshold)),
          minSpeech_(samplesIn(rules.minSpeechMs)), minSilence_(samplesIn(rules.minSilenceMs)),
          longest_(longestSpeechSamples(rules.maxSpeechSeconds, samplesIn(rules.speechPadMs))) {}

    void window(float probability, int at) {
        const bool speech = probability >= threshold_;
        if (speech && pauseStart_ != 0) {
            // The pause did not last: speech goes on, perhaps from here.
            pauseStart_ = 0;
            if (resumedAt_ < splitAt_) {
                resumedAt_ = at;
            }
        }
        if (!inSpeech_) {
            if (speech) {
                inSpeech_ = true;
                start_ = at;
            }
            return;
        }
        if (at - start_ > longest_ && split(at)) {
            return;
        }
        if (!inSpeech_ || probability >= pauseLevel_) {
            return;
        }
        if (pauseStart_ == 0) {
            pauseStart_ = at;
        }
        if (at - pauseStart_ > splitPauseSamples) {
            splitAt_ = pauseStart_;
        }
        if (at - pauseStart_ >= minSilence_) {
            if (pauseStart_ - start_ > minSpeech_) {
                runs_.push_back({start_, pauseStart_});
            }
            endSpeech();
        }
    }

    std::vector<Run> finish(int total) {
        if (inSpeech_ && total - start_ > minSpeech_) {
            runs_.push_back({start_, total});
        }
        return std::move(runs_);
    }

private:
    // Overlong speech at `at`: true when the window is done with.
    bool split(int at) {
        if (splitAt_ == 0) {
            runs_.push_back({start_, at});
            endSpeech();
            return true;
        }
        runs_.push_back({start_, splitAt_});
        if (resumedAt_ < splitAt_) {
            // Still in the pause that split it.
            inSpeech_ = false;
        } else {
            start_ = resumedAt_;
        }
        splitAt_ = resumedAt_ = pauseStart_ = 0;
        return false;
    }

    void endSpeech() {
        inSpeech_ = false;
        splitAt_ = resumedAt_ = pauseStart_ = 0;
    }

    const float threshold_;
    const float pauseLevel_;
    const int minSpeech_;
    const int minSilence_;
    const int longest_;

    std::vector<Run> runs_;
    bool inSpeech_ = false;
    int start_ = 0;
    // Sample positions, 0 for none: none of them can be the first window's,
    // as speech there starts before any pause.
    int pauseStart_ = 0; // the first window of the current pause
    int splitAt_ = 0;    // the start of the last pause long enough to split at
    int resumedAt_ = 0;  // where speech came back after it
};

std::vector<Run> joined(const std::vector<Run>& runs, int minSpeech) {
    std::vector<Run> result;
    for (const Run& run : runs) {
        if (!result.empty() && run.start - result.back().end < joinGapSamples) {
            result.back().end = run.end;
        } else {
            result.push_back(run);
        }
    }
    std::erase_if(result, [&](const Run& run) { return run.end - run.start < minSpeech; });
    return result;
}

void pad(std::vector<Run>& runs, int padSamples, int total) {
    const auto earlier = [](int position, int by) { return position > by ? position - by : 0; };
    const auto later = [total](int position, int by) { return std::min(position + by, total); };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == 0) {
            runs[i].start = earlier(runs[i].start, padSamples);
        }
        if (i + 1 == runs.size()) {
            runs[i].end = later(runs[i].end, padSamples);
            break;
        }
        const int gap = runs[i + 1].start - runs[i].end;
        if (gap < 2 * padSamples) {
            runs[i].end += gap / 2;
            runs[i + 1].start = earlier(runs[i + 1].start, gap / 2);
        } else {
            runs[i].end = later(runs[i].end, padSamples);
            runs[i + 1].start = earlier(runs[i + 1].start, padSamples);
        }
    }
}

double roundedSeconds(int samples) {
    const auto centiseconds = std::int64_t(double(samples) / sampleRate * 100.0 + 0.5);
    return double(centiseconds) / 100.0;
}

} // namespace

std::vector<SpeechSpan> fromProbabilities(std::span<const float> probabilities,
                                          const Rules& rules) {
    // Positions are ints, as in the library: about 37 hours of windows.
    const std::size_t count =
        std::min(probabilities.size(), std::size_t(INT_MAX / windowSamples - 1));
    RunFinder finder(rules);
    for (std::size_t i = 0; i < count; ++i) {
        finder.window(probabilities[i], int(i) * windowSamples);
    }
    const int total = int(count) * windowSamples;
    std::vector<Run> runs = joined(finder.finish(total), samplesIn(rules.minSpeechMs));
    pad(runs, samplesIn(rules.speechPadMs), total);

    std::vector<SpeechSpan> spans;
    spans.reserve(runs.size());
    for (const Run& run : runs) {
        spans.push_back({roundedSeconds(run.start), roundedSeconds(run.end)});
    }
    return spans;
}

} // namespace SpeechSpans
