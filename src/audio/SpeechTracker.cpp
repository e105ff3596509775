#include "audio/SpeechTracker.h"

#include "audio/SpeechSpans.h"
#include "audio/WhisperVAD.h"
#include "data/SessionLog.h"

#include <QElapsedTimer>

namespace {

constexpr std::size_t window = SpeechStream::windowSamples;

} // namespace

SpeechTracker::SpeechTracker(std::shared_ptr<ASREngine> engine) : engine_(std::move(engine)) {}

SpeechTracker::~SpeechTracker() = default;

std::size_t SpeechTracker::examinable(std::size_t available) {
    if (!opened_) {
        // On the pipeline's thread: opening reads the model file.
        opened_ = true;
        stream_ = engine_->openSpeechStream();
    }
    return streaming() ? available - available % window : available;
}

void SpeechTracker::restart() {
    probabilities_.clear();
    mustRestart_ = true;
}

std::vector<SpeechSpan> SpeechTracker::detect(std::span<const float> buffer, bool whole) {
    (void)examinable(0);
    if (!streaming()) {
        return engine_->detectSpeech(buffer);
    }
    if (buffer.empty()) {
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    const std::size_t windows = buffer.size() / window;
    if (probabilities_.size() > windows) {
        // Never so while the buffer only grows at its end; if it were, what
        // is known would be of other samples.
        restart();
    }
    const std::size_t from = probabilities_.size() * window;
    const std::size_t to = whole ? buffer.size() : windows * window;
    std::optional<float> padded; // the last window's, not yet whole
    if (to > from) {
        const std::optional<std::vector<float>> fresh =
            stream_->probabilities(buffer.subspan(from, to - from), mustRestart_);
        const std::size_t complete = windows - probabilities_.size();
        if (!fresh || fresh->size() != (to - from + window - 1) / window) {
            restart();
            return {};
        }
        probabilities_.insert(probabilities_.end(), fresh->begin(),
                              fresh->begin() + std::ptrdiff_t(complete));
        mustRestart_ = false;
        if (fresh->size() > complete) {
            padded = fresh->back();
            // The state has seen the padding, which real samples replace.
            mustRestart_ = true;
        }
    }

    std::vector<SpeechSpan> spans;
    if (padded) {
        std::vector<float> all = probabilities_;
        all.push_back(*padded);
        spans = SpeechSpans::fromProbabilities(all, WhisperVAD::spanRules());
        restart();
    } else {
        spans = SpeechSpans::fromProbabilities(probabilities_, WhisperVAD::spanRules());
    }
    sessionLog(QString::asprintf("vad: buf=%.1fs time=%.2fs",
                                 double(buffer.size()) / SpeechSpans::sampleRate,
                                 double(timer.nsecsElapsed()) / 1e9));
    return spans;
}
