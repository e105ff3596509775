#include "audio/TranscriptionPipeline.h"

#include "audio/TranscriptFilter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto stepInterval = 500ms;
constexpr double minDetectSeconds = 0.4;
constexpr double flushWithoutSpeechSeconds = 6.0;
constexpr double leadInSeconds = 0.2;
constexpr double cutPaddingSeconds = 0.1;
constexpr double shortPauseSeconds = 0.08;
constexpr double hardCapSeconds = 30.0;
constexpr double slowInterimAboveSeconds = 10.0;
constexpr std::chrono::duration<double> interimInterval{1.0};
constexpr std::chrono::duration<double> slowInterimInterval{1.5};

void sleepOneInterval(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, stepInterval, [] { return false; });
}

// Seconds to a sample position, truncated.
std::int64_t position(double seconds) {
    return static_cast<std::int64_t>(seconds * TranscriptionPipeline::sampleRate);
}

} // namespace

// Everything one step reads or changes. The polling thread owns it, so it
// outlives the pipeline for as long as a step is under way; only that thread
// touches it once the loop runs.
class TranscriptionPipeline::Loop {
public:
    Loop(std::shared_ptr<PCMRingBuffer> ring, std::shared_ptr<ASREngine> engine, OnText onText,
         OnInterim onInterim, Pacing pacing, QStringList blacklist)
        : ring_(std::move(ring)), engine_(std::move(engine)), onText_(std::move(onText)),
          onInterim_(std::move(onInterim)), pacing_(std::move(pacing)),
          blacklist_(std::move(blacklist)) {}

    // Called before the thread starts, which publishes what it sets.
    void begin() { lastConsumedTotal_ = ring_->totalWritten(); }

    void run(std::stop_token stop);

private:
    struct Recognized {
        QString text;
        QStringList lowConfidenceWords;
    };

    void tick(std::stop_token stop);
    void cut(std::int64_t startSample, double cutEnd, std::stop_token stop);
    void interim(double secs, std::int64_t startSample, std::stop_token stop);
    std::optional<Recognized> recognizeText(std::span<const float> samples, std::stop_token stop);
    Clock::time_point now() const { return pacing_.now ? pacing_.now() : Clock::now(); }

    const std::shared_ptr<PCMRingBuffer> ring_;
    const std::shared_ptr<ASREngine> engine_;
    const OnText onText_;
    const OnInterim onInterim_;
    const Pacing pacing_;
    const QStringList blacklist_;

    std::int64_t lastConsumedTotal_ = 0;
    std::vector<float> pending_;
    QString lastText_;
    QString lastInterimText_;
    std::optional<Clock::time_point> lastInterimAt_; // none: the distant past
};

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring,
                                             std::shared_ptr<ASREngine> engine, OnText onText,
                                             OnInterim onInterim, Pacing pacing)
    : hallucinationBlacklist(TranscriptFilter::defaultHallucinationBlacklist()),
      loop_(std::make_shared<Loop>(std::move(ring), std::move(engine), std::move(onText),
                                   std::move(onInterim), std::move(pacing),
                                   hallucinationBlacklist)) {}

TranscriptionPipeline::~TranscriptionPipeline() {
    // No join: the thread may be deep in a recognition, or may be the one
    // running this destructor from inside a callback.
    stop();
}

void TranscriptionPipeline::start() {
    if (!loop_) {
        return;
    }
    loop_->begin();
    std::thread([loop = std::move(loop_), stop = stop_.get_token()] { loop->run(stop); }).detach();
}

void TranscriptionPipeline::stop() {
    stop_.request_stop();
}

void TranscriptionPipeline::Loop::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        if (pacing_.pause) {
            pacing_.pause(stop);
        } else {
            sleepOneInterval(stop);
        }
        if (stop.stop_requested()) {
            return;
        }
        tick(stop);
    }
}

void TranscriptionPipeline::Loop::tick(std::stop_token stop) {
    // One locked read: the samples since the last step and the total they
    // bring us to. More than the ring holds comes back as its newest minute.
    PCMRingBuffer::Since fresh = ring_->samplesSince(lastConsumedTotal_);
    if (fresh.total > lastConsumedTotal_) {
        pending_.insert(pending_.end(), fresh.samples.begin(), fresh.samples.end());
        lastConsumedTotal_ = fresh.total;
    }

    const double secs = double(pending_.size()) / sampleRate;
    if (secs < minDetectSeconds) {
        return;
    }
    const std::vector<SpeechSpan> spans = engine_->detectSpeech(pending_);
    if (spans.empty()) {
        if (secs > flushWithoutSpeechSeconds) {
            pending_.clear();
            lastInterimText_.clear();
            onInterim_(QString());
        }
        return;
    }

    const double firstStart = spans.front().start;
    const double lastEnd = spans.back().end;
    const std::int64_t startSample = position(std::max(0.0, firstStart - leadInSeconds));
    const double silence = secs - lastEnd;

    std::optional<double> cutEnd;
    if (silence >= trailingSilenceSeconds) {
        cutEnd = std::min(secs, lastEnd + cutPaddingSeconds);
    } else if (silence >= shortPauseSeconds && secs >= maxPendingSeconds) {
        cutEnd = lastEnd;
    } else if (secs >= hardCapSeconds) {
        cutEnd = secs;
    }
    if (cutEnd) {
        cut(startSample, *cutEnd, stop);
    } else {
        interim(secs, startSample, stop);
    }
}

void TranscriptionPipeline::Loop::cut(std::int64_t startSample, double cutEnd,
                                      std::stop_token stop) {
    const std::int64_t endSample = std::min(std::int64_t(pending_.size()), position(cutEnd));
    if (endSample <= startSample) {
        pending_.erase(pending_.begin(), pending_.begin() + std::max<std::int64_t>(endSample, 0));
        return;
    }
    // The lead-in before startSample goes with the cut.
    std::vector<float> segment(pending_.begin() + startSample, pending_.begin() + endSample);
    pending_.erase(pending_.begin(), pending_.begin() + endSample);
    lastInterimText_.clear();

    const std::optional<Recognized> final = recognizeText(segment, stop);
    if (!final || final->text == lastText_) {
        return;
    }
    lastText_ = final->text;
    onText_(final->text, final->lowConfidenceWords);

    if (double(pending_.size()) / sampleRate >= interimMinSeconds) {
        const std::optional<Recognized> rest = recognizeText(pending_, stop);
        if (rest && rest->text != lastText_ && rest->text != lastInterimText_) {
            lastInterimText_ = rest->text;
            lastInterimAt_ = now();
            onInterim_(rest->text);
        }
    }
}

void TranscriptionPipeline::Loop::interim(double secs, std::int64_t startSample,
                                          std::stop_token stop) {
    if (secs < interimMinSeconds) {
        return;
    }
    const auto interval = secs > slowInterimAboveSeconds ? slowInterimInterval : interimInterval;
    const Clock::time_point started = now();
    if (lastInterimAt_ && started - *lastInterimAt_ < interval) {
        return;
    }
    // Stamped before recognising, so a slow recognition does not bring the
    // next one forward.
    lastInterimAt_ = started;
    const std::span<const float> speech = std::span<const float>(pending_).subspan(
        std::min(std::size_t(startSample), pending_.size()));
    const std::optional<Recognized> text = recognizeText(speech, stop);
    if (text && text->text != lastInterimText_ && text->text != lastText_) {
        lastInterimText_ = text->text;
        onInterim_(text->text);
    }
}

std::optional<TranscriptionPipeline::Loop::Recognized>
TranscriptionPipeline::Loop::recognizeText(std::span<const float> samples, std::stop_token stop) {
    // Once stopped, a step starts no further recognition: it delivers at most
    // what was already being recognised.
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    // A failed recognition loses its text silently; the next step goes on.
    const auto segments = engine_->transcribe(samples, stop);
    if (!segments) {
        return std::nullopt;
    }
    auto filtered = TranscriptFilter::filter(*segments, blacklist_);
    if (!filtered) {
        return std::nullopt;
    }
    return Recognized{std::move(filtered->text), std::move(filtered->lowConfidenceWords)};
}
