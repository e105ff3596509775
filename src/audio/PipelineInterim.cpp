// The pipeline's interim recognitions: when one may start, on its own
// thread, and what its answer shows.
#include "audio/PipelineLoop.h"

#include <algorithm>

namespace {

constexpr double slowInterimAboveSeconds = 10.0;
constexpr double interimInterval = 1.0;
constexpr double slowInterimInterval = 1.5;
// The next interim waits at least this many times the last recognition's
// time, so a slow recogniser is never asked faster than it answers.
constexpr double recognitionSpacing = 2.0;
// No interim that would keep the recogniser busy longer than this: one that
// takes requests one at a time would make the next final wait for it.
constexpr double interimBusyLimit = 0.5;

} // namespace

using namespace PipelineTime;

void TranscriptionPipeline::Loop::maybeStartInterim(std::int64_t startSample) {
    const double secs = seconds(std::int64_t(pending_.size()));
    if (interimInFlight_ || finishing_ || secs < interimMinSeconds) {
        return;
    }
    // A final waiting or being recognised comes first: the recogniser may
    // take one request at a time, and the live line's guess can wait.
    if (!finals_->idle()) {
        return;
    }
    const double interval =
        std::max(secs > slowInterimAboveSeconds ? slowInterimInterval : interimInterval,
                 recognitionSpacing * pace_->lastSeconds);
    const Clock::time_point started = now();
    if (lastInterimAt_ && secondsBetween(*lastInterimAt_, started) < interval) {
        return;
    }
    startSample = std::clamp<std::int64_t>(startSample, 0, std::int64_t(pending_.size()));
    const double window = seconds(std::int64_t(pending_.size()) - startSample);
    if (window > interimCredit_ || pace_->perAudioSecond * window > interimBusyLimit) {
        return;
    }
    interimCredit_ -= window;
    // Stamped before recognising, so a slow recognition does not bring the
    // next one forward.
    lastInterimAt_ = started;
    interimInFlight_ = true;
    interimStop_ = std::stop_source();
    report({.kind = Recognition::Kind::Started});

    auto job = [self = shared_from_this(),
                samples = std::vector<float>(pending_.begin() + startSample, pending_.end()),
                superseded = interimStop_.get_token(), generation = cutGeneration_] {
        // Given up when a cut supersedes it or the pipeline stops.
        std::stop_source either;
        const auto give = [&either] { either.request_stop(); };
        std::stop_callback onSuperseded(superseded, give);
        std::stop_callback onStopped(self->cancel_.get_token(), give);
        const Clock::time_point began = self->now();
        RecognitionOutcome outcome =
            recognizeFiltered(*self->engine_, self->blacklist_, samples, either.get_token());
        Answer answer{.generation = generation,
                      .outcome = std::move(outcome),
                      .seconds = secondsBetween(began, self->now()),
                      .audioSeconds = seconds(std::int64_t(samples.size()))};
        std::scoped_lock lock(self->control_);
        self->answer_ = std::move(answer);
        self->wake_.notify_all();
    };
    if (pacing_.runInterim) {
        pacing_.runInterim(std::move(job));
    } else {
        std::thread(std::move(job)).detach();
    }
}

void TranscriptionPipeline::Loop::takeAnswer() {
    std::optional<Answer> answer;
    {
        std::scoped_lock lock(control_);
        answer.swap(answer_);
    }
    if (!answer) {
        return;
    }
    interimInFlight_ = false;
    const RecognitionOutcome& outcome = answer->outcome;
    if (outcome || !outcome.error().cancelled) {
        pace_->note(answer->seconds, answer->audioSeconds);
    }
    if (!outcome) {
        report({.kind = outcome.error().cancelled ? Recognition::Kind::Cancelled
                                                  : Recognition::Kind::Failed,
                .error = outcome.error().description()});
        return;
    }
    report({.kind = Recognition::Kind::Recognized});
    // Speech cut since it was asked is in a final by now.
    if (answer->generation != cutGeneration_ || finishing_ || stopped() || !*outcome) {
        return;
    }
    const QString& text = (*outcome)->text;
    if (text != lastInterimText_ && text != finals_->lastText()) {
        lastInterimText_ = text;
        callbacks_.onInterim(text);
    }
}
