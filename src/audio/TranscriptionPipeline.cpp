#include "audio/TranscriptionPipeline.h"

#include "audio/TranscriptFilter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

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

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring,
                                             std::shared_ptr<ASREngine> engine, OnText onText,
                                             OnInterim onInterim, Pacing pacing)
    : hallucinationBlacklist(TranscriptFilter::defaultHallucinationBlacklist()),
      ring_(std::move(ring)), engine_(std::move(engine)), onText_(std::move(onText)),
      onInterim_(std::move(onInterim)), pacing_(std::move(pacing)) {}

TranscriptionPipeline::~TranscriptionPipeline() {
    stop();
    // The jthread joins as it goes.
}

void TranscriptionPipeline::start() {
    if (task_.joinable()) {
        return;
    }
    lastConsumedTotal_ = ring_->totalWritten();
    pending_.clear();
    task_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void TranscriptionPipeline::stop() {
    task_.request_stop();
}

TranscriptionPipeline::Clock::time_point TranscriptionPipeline::now() const {
    return pacing_.now ? pacing_.now() : Clock::now();
}

void TranscriptionPipeline::run(std::stop_token stop) {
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

void TranscriptionPipeline::tick(std::stop_token stop) {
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

void TranscriptionPipeline::cut(std::int64_t startSample, double cutEnd, std::stop_token stop) {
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

void TranscriptionPipeline::interim(double secs, std::int64_t startSample, std::stop_token stop) {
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

std::optional<TranscriptionPipeline::Recognized>
TranscriptionPipeline::recognizeText(std::span<const float> samples, std::stop_token stop) {
    // A failed recognition loses its text silently; the next step goes on.
    const auto segments = engine_->transcribe(samples, stop);
    if (!segments) {
        return std::nullopt;
    }
    auto filtered = TranscriptFilter::filter(*segments, hallucinationBlacklist);
    if (!filtered) {
        return std::nullopt;
    }
    return Recognized{std::move(filtered->text), std::move(filtered->lowConfidenceWords)};
}
