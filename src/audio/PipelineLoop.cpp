#include "audio/PipelineLoop.h"

#include "audio/TranscriptFilter.h"

#include <algorithm>
#include <limits>

namespace {

using namespace std::chrono_literals;

constexpr auto stepInterval = 500ms;
// While speech runs to the end of the buffer its end is near; looking twice
// as often then cuts it sooner after the pause that ends it.
constexpr auto speechStepInterval = 250ms;
constexpr double minDetectSeconds = 0.4;
constexpr double flushWithoutSpeechSeconds = 6.0;
// Interims may upload half of what is heard, on top of the finals (which
// never overlap, so never more than what is heard): one and a half times in
// all. Unused credit is kept only up to a cap, so that a long silence does
// not buy a burst; a little is there from the start for the first words.
constexpr double interimUploadShare = 0.5;
constexpr double interimCreditCap = 6.0;
constexpr double interimCreditAtStart = 2.0;
// Audio kept for the recognition of finals, per source, while the
// recogniser lags or fails: two minutes of speech.
constexpr double keptSecondsPerSource = 120.0;

// The length of the run of exact zeros at the front of `samples`, given that
// the first `known` samples are zeros.
std::size_t leadingZeros(const std::vector<float>& samples, std::size_t known) {
    const auto nonZero = std::find_if(samples.begin() + std::ptrdiff_t(known), samples.end(),
                                      [](float sample) { return sample != 0.0f; });
    return std::size_t(nonZero - samples.begin());
}

} // namespace

using namespace PipelineTime;

TranscriptionPipeline::Loop::Loop(std::shared_ptr<PCMRingBuffer> ring,
                                  std::shared_ptr<ASREngine> engine, Callbacks callbacks,
                                  Pacing pacing, QStringList blacklist)
    : ring_(std::move(ring)), engine_(std::move(engine)), callbacks_(std::move(callbacks)),
      pacing_(std::move(pacing)), blacklist_(std::move(blacklist)),
      finals_(std::make_shared<FinalQueue>(
          engine_, blacklist_, callbacks_, cancel_.get_token(),
          FinalQueue::Options{
              .inFlight = engine_->concurrentRecognitions(),
              .retryDelays = pacing_.retryDelays,
              .keptSecondsLimit = keptSecondsPerSource,
              .runInline = pacing_.finalsInline,
              .now = pacing_.now,
              .onTimed = [pace = pace_](double taken, double audio) { pace->note(taken, audio); },
          })),
      interimCredit_(interimCreditAtStart) {}

void TranscriptionPipeline::Loop::Pace::note(double taken, double audio) {
    lastSeconds = taken;
    if (audio > 0) {
        perAudioSecond = taken / audio;
    }
}

TranscriptionPipeline::Loop::~Loop() = default;

void TranscriptionPipeline::Loop::stop() {
    stopped_ = true;
    finals_->stop();
    cancel_.request_stop();
    halt_.request_stop();
    std::scoped_lock lock(control_);
    wake_.notify_all();
}

void TranscriptionPipeline::Loop::finish(std::chrono::milliseconds limit) {
    {
        std::scoped_lock lock(control_);
        const auto deadline = Clock::now() + limit;
        if (finishRequested_) {
            // A quit that cannot wait as long as the stop meant to.
            if (deadline >= finishDeadline_) {
                return;
            }
        } else {
            // What the ring holds now was captured before the stop: all of
            // it is finished, nothing after it.
            finishTotal_ = ring_->totalWritten();
        }
        finishRequested_ = true;
        finishDeadline_ = deadline;
        watchdog_ = std::jthread([cancel = cancel_, deadline](std::stop_token done) mutable {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (!never.wait_until(lock, done, deadline, [] { return false; }) &&
                !done.stop_requested()) {
                cancel.request_stop();
            }
        });
        wake_.notify_all();
    }
    halt_.request_stop();
}

void TranscriptionPipeline::Loop::run() {
    Clock::time_point stepStarted = Clock::now();
    Clock::duration interval = stepInterval;
    while (!stopped()) {
        waitForNextStep(stepStarted + interval);
        if (stopped()) {
            return;
        }
        {
            std::scoped_lock lock(control_);
            finishing_ = finishRequested_;
        }
        if (finishing_) {
            flush();
            return;
        }
        stepStarted = Clock::now();
        interval = tick() ? speechStepInterval : stepInterval;
    }
}

void TranscriptionPipeline::Loop::waitForNextStep(Clock::time_point due) {
    if (pacing_.pause) {
        pacing_.pause(halt_.get_token());
        takeAnswer();
        return;
    }
    // Steps keep their cadence: a step that took long (a slow final) is
    // followed by the next at once. An interim's answer is shown as it comes.
    const std::stop_token halt = halt_.get_token();
    std::unique_lock lock(control_);
    while (!halt.stop_requested()) {
        wake_.wait_until(lock, halt, due, [&] { return answer_.has_value(); });
        if (answer_) {
            lock.unlock();
            takeAnswer();
            lock.lock();
            continue;
        }
        if (Clock::now() >= due) {
            return;
        }
    }
}

void TranscriptionPipeline::Loop::consume(std::int64_t limit) {
    // One locked read: the samples since the last step and the total they
    // bring us to. More than the ring holds comes back as its newest minute.
    PCMRingBuffer::Since fresh = ring_->samplesSince(lastConsumedTotal_);
    const std::int64_t total = std::min(fresh.total, limit);
    if (total <= lastConsumedTotal_) {
        return;
    }
    const auto beyond = static_cast<std::size_t>(fresh.total - total);
    const std::size_t taken = fresh.samples.size() - std::min(beyond, fresh.samples.size());
    const bool silentSoFar = silentPrefix_ == pending_.size();
    pending_.insert(pending_.end(), fresh.samples.begin(),
                    fresh.samples.begin() + std::ptrdiff_t(taken));
    if (silentSoFar) {
        silentPrefix_ = leadingZeros(pending_, silentPrefix_);
    }
    interimCredit_ = std::min(interimCreditCap,
                              interimCredit_ + interimUploadShare * seconds(std::int64_t(taken)));
    lastConsumedTotal_ = total;
}

std::size_t TranscriptionPipeline::Loop::examinedSamples(bool everything) {
    // The detector takes about 31 s at most; later audio waits its turn.
    const auto cap = std::size_t(position(SpeechCuts::hardCapSeconds));
    const std::size_t capped = std::min(pending_.size(), cap);
    // A window not yet whole is examined with the next step's samples,
    // unless no more are coming, or the buffer is full: then it is cut or
    // given up whatever the detector finds, and starts afresh anyway.
    if (capped == cap || (everything && capped == pending_.size())) {
        return capped;
    }
    return speech_.examinable(capped);
}

std::vector<SpeechSpan> TranscriptionPipeline::Loop::detect(std::size_t examined) {
    // Digital silence (a source with nothing playing gives exact zeros) is
    // never speech: from its reset state the detector finds none in zeros,
    // however long, and it cannot tell any prefix of them apart. Not asking
    // saves nearly all the cost of a quiet source.
    if (silentPrefix_ >= examined) {
        return {};
    }
    // A last window not yet whole only where examinedSamples() allows it.
    return speech_.detect(std::span<const float>(pending_).first(examined),
                          examined % SpeechStream::windowSamples != 0);
}

void TranscriptionPipeline::Loop::dropPending(std::size_t count) {
    count = std::min(count, pending_.size());
    if (count == 0) {
        return;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
    speech_.restart();
    // The zeros ended where a sample that is not zero begins, and that
    // sample stays unless it was dropped too.
    silentPrefix_ = silentPrefix_ >= count ? silentPrefix_ - count : leadingZeros(pending_, 0);
}

bool TranscriptionPipeline::Loop::tick() {
    takeAnswer();
    finals_->pump(); // retries that came due, when finals run inline
    consume(std::numeric_limits<std::int64_t>::max());

    const std::size_t examined = examinedSamples();
    const double secs = seconds(std::int64_t(examined));
    if (secs < minDetectSeconds) {
        reportSettled(0);
        return false;
    }
    const std::vector<SpeechSpan> spans = detect(examined);
    if (spans.empty()) {
        if (secs > flushWithoutSpeechSeconds) {
            dropPending(examined);
            lastInterimText_.clear();
            callbacks_.onInterim(QString());
        }
        reportSettled(std::int64_t(pending_.size()));
        return false;
    }

    const SpeechCuts::Plan plan = SpeechCuts::plan(spans, secs);
    cutAll(plan);
    if (plan.restSpeechStart) {
        const std::int64_t start = position(*plan.restSpeechStart - plan.consumed);
        reportSettled(start);
        maybeStartInterim(start);
        takeAnswer(); // an interim run inline has answered already
        return true;
    }
    reportSettled(std::int64_t(pending_.size()));
    return false;
}

void TranscriptionPipeline::Loop::flush() {
    // The live line's guess is of no use any more; the finals say it all.
    interimStop_.request_stop();
    std::int64_t limit = 0;
    {
        std::scoped_lock lock(control_);
        limit = finishTotal_;
    }
    consume(limit);
    const int givenUpBefore = finals_->givenUp();
    const double givenUpSecondsBefore = finals_->givenUpSeconds();

    while (!stopped() && seconds(std::int64_t(pending_.size())) >= minDetectSeconds) {
        const std::size_t examined = examinedSamples(true);
        const double secs = seconds(std::int64_t(examined));
        const std::vector<SpeechSpan> spans = detect(examined);
        if (spans.empty()) {
            dropPending(examined);
            continue;
        }
        // Speech under way at the stop is cut too, unless more follows
        // beyond what the detector could look at in one go.
        const SpeechCuts::Plan plan = SpeechCuts::plan(spans, secs, examined == pending_.size());
        if (plan.cuts.empty()) {
            break;
        }
        cutAll(plan);
    }
    // Past the time limit what is left is given up, each piece reported.
    if (!stopped() && !finals_->drain(cancel_.get_token())) {
        finals_->giveUpAll(Unrecognized::Why::OutOfTime);
    }
    if (stopped()) {
        return;
    }
    dropPending(pending_.size());
    reportSettled(0);
    watchdog_.request_stop();
    finals_->stop();
    if (callbacks_.onFinished) {
        callbacks_.onFinished({.droppedSegments = finals_->givenUp() - givenUpBefore,
                               .droppedSeconds = finals_->givenUpSeconds() - givenUpSecondsBefore});
    }
}

void TranscriptionPipeline::Loop::cutAll(const SpeechCuts::Plan& plan) {
    if (plan.cuts.empty()) {
        return;
    }
    // The interim in flight is about speech now cut: its answer would be
    // stale, and a recogniser that works one request at a time would make
    // the final wait for it.
    ++cutGeneration_;
    interimStop_.request_stop();
    lastInterimText_.clear();

    for (const SpeechCuts::Cut& cut : plan.cuts) {
        const std::int64_t start = position(cut.start);
        const std::int64_t end = std::min(std::int64_t(pending_.size()), position(cut.end));
        if (end > start) {
            finals_->push(std::vector<float>(pending_.begin() + start, pending_.begin() + end),
                          spokenBetween(cut.speechStart, cut.speechEnd));
        }
    }
    // The front of the buffer they came from (the lead-in of each included)
    // is done with.
    dropPending(std::size_t(std::max<std::int64_t>(0, position(plan.consumed))));
    finals_->pump();
}

void TranscriptionPipeline::Loop::report(const Recognition& recognition) {
    if (callbacks_.onRecognition && !stopped()) {
        callbacks_.onRecognition(recognition);
    }
}

void TranscriptionPipeline::Loop::reportSettled(std::int64_t settledSample) {
    if (!callbacks_.onProgress || stopped()) {
        return;
    }
    const std::int64_t pendingStart = lastConsumedTotal_ - std::int64_t(pending_.size());
    std::optional<Clock::time_point> at = ring_->captureTime(pendingStart + settledSample);
    // Speech cut but not delivered yet is not settled either.
    if (const auto undelivered = finals_->undeliveredSince(); undelivered && at) {
        at = std::min(*at, *undelivered);
    }
    if (at) {
        callbacks_.onProgress({.settledUntil = *at});
    }
}

CaptureSpan TranscriptionPipeline::Loop::spokenBetween(double from, double to) const {
    // Positions in pending_ as it was before the cuts took their samples.
    const std::int64_t pendingStart = lastConsumedTotal_ - std::int64_t(pending_.size());
    const Clock::time_point fallback = Clock::now();
    return {.first = ring_->captureTime(pendingStart + position(from)).value_or(fallback),
            .last = ring_->captureTime(pendingStart + std::max(position(from), position(to) - 1))
                        .value_or(fallback)};
}
