#include "audio/FinalQueue.h"

#include "audio/PipelineTime.h"
#include "audio/TranscriptFilter.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

const std::vector<FinalQueue::Clock::duration> defaultRetryDelays{1s, 2s, 4s};

} // namespace

RecognitionOutcome recognizeFiltered(ASREngine& engine, const QStringList& blacklist,
                                     std::span<const float> samples, std::stop_token stop,
                                     std::chrono::milliseconds limit) {
    if (stop.stop_requested()) {
        return std::unexpected(ASREngine::Error{.message = {}, .cancelled = true});
    }
    auto segments = limit > std::chrono::milliseconds::zero()
                        ? engine.retranscribe(samples, stop, limit)
                        : engine.transcribe(samples, stop);
    if (!segments) {
        return std::unexpected(segments.error());
    }
    auto filtered = TranscriptFilter::filter(*segments, blacklist);
    if (!filtered) {
        return std::optional<RecognizedText>();
    }
    return std::optional<RecognizedText>(
        RecognizedText{std::move(filtered->text), std::move(filtered->lowConfidenceWords)});
}

FinalQueue::FinalQueue(std::shared_ptr<ASREngine> engine, QStringList blacklist,
                       TranscriptionPipeline::Callbacks callbacks, std::stop_token cancel,
                       Options options)
    : engine_(std::move(engine)), blacklist_(std::move(blacklist)),
      callbacks_(std::move(callbacks)), cancel_(std::move(cancel)), options_(std::move(options)) {}

FinalQueue::~FinalQueue() = default;

void FinalQueue::push(std::vector<float> samples, const CaptureSpan& spoken) {
    Lock lock(mutex_);
    if (stopped()) {
        return;
    }
    const auto count = std::int64_t(samples.size());
    entries_.push_back({.id = ++lastID_,
                        .samples = std::make_shared<const std::vector<float>>(std::move(samples)),
                        .seconds = double(count) / TranscriptionPipeline::sampleRate,
                        .spoken = spoken,
                        .state = State::Waiting,
                        .failures = 0,
                        .due = now(),
                        .limit = {},
                        .text = std::nullopt,
                        .why = Unrecognized::Why::Failed,
                        .error = {}});
    keptSamples_ += count;
    enforceBound();
    ++version_;
    if (!options_.runInline && workers_ < std::max(1, options_.inFlight)) {
        ++workers_;
        std::thread([self = shared_from_this(), halt = halt_.get_token()] {
            self->work(halt);
        }).detach();
    }
    changed_.notify_all();
    // The bound may have given up the oldest, which can go out now.
    deliver(lock);
}

void FinalQueue::enforceBound() {
    const auto limit = std::int64_t(options_.keptSecondsLimit * TranscriptionPipeline::sampleRate);
    for (Entry& entry : entries_) {
        if (keptSamples_ <= limit) {
            return;
        }
        giveUp(entry, Unrecognized::Why::Backlog);
    }
}

void FinalQueue::work(std::stop_token halt) {
    Lock lock(mutex_);
    while (!halt.stop_requested()) {
        std::optional<Clock::time_point> later;
        Entry* entry = nextDue(now(), false, later);
        if (entry) {
            recognize(lock, *entry);
            continue;
        }
        const std::uint64_t seen = version_;
        const auto changed = [&] { return version_ != seen; };
        if (later) {
            changed_.wait_until(lock, halt, *later, changed);
        } else {
            changed_.wait(lock, halt, changed);
        }
    }
}

void FinalQueue::pump(bool ignorePauses) {
    if (!options_.runInline) {
        return;
    }
    Lock lock(mutex_);
    for (;;) {
        std::optional<Clock::time_point> later;
        Entry* entry = nextDue(now(), ignorePauses, later);
        if (!entry) {
            break;
        }
        recognize(lock, *entry);
    }
    deliver(lock);
}

FinalQueue::Entry* FinalQueue::nextDue(Clock::time_point at, bool ignorePauses,
                                       std::optional<Clock::time_point>& later) {
    // Past a finish's time limit nothing more is asked: what waits is about
    // to be given up.
    if (stopped() || cancel_.stop_requested()) {
        return nullptr;
    }
    for (Entry& entry : entries_) {
        if (entry.state != State::Waiting) {
            continue;
        }
        if (ignorePauses || entry.due <= at) {
            return &entry;
        }
        if (!later || entry.due < *later) {
            later = entry.due;
        }
    }
    return nullptr;
}

void FinalQueue::recognize(Lock& lock, Entry& entry) {
    entry.state = State::InFlight;
    const std::uint64_t id = entry.id;
    const std::shared_ptr<const std::vector<float>> samples = entry.samples;
    const double audio = entry.seconds;
    const std::chrono::milliseconds limit = entry.limit;
    lock.unlock();

    const auto report = [this](const TranscriptionPipeline::Recognition& recognition) {
        if (callbacks_.onRecognition && !stopped()) {
            callbacks_.onRecognition(recognition);
        }
    };
    using Kind = TranscriptionPipeline::Recognition::Kind;
    report({.kind = Kind::Started});
    const Clock::time_point began = now();
    RecognitionOutcome outcome =
        recognizeFiltered(*engine_, blacklist_, *samples, cancel_, limit);
    const bool cancelled = !outcome && outcome.error().cancelled;
    if (!cancelled && options_.onTimed) {
        options_.onTimed(PipelineTime::secondsBetween(began, now()), audio);
    }
    if (outcome) {
        report({.kind = Kind::Recognized});
    } else {
        report({.kind = cancelled ? Kind::Cancelled : Kind::Failed,
                .error = outcome.error().description()});
    }

    lock.lock();
    Entry* found = find(id);
    // Given up meanwhile (the bound, a finish's time limit): the answer is late.
    if (found && found->state == State::InFlight) {
        if (outcome) {
            found->text = std::move(*outcome);
            settle(*found, State::Recognized);
        } else if (cancelled && cancel_.stop_requested()) {
            // A stop, or the time limit, which gives it up next.
            found->state = State::Waiting;
        } else {
            const auto& delays =
                options_.retryDelays.empty() ? defaultRetryDelays : options_.retryDelays;
            ++found->failures;
            found->error = outcome.error().description();
            if (std::size_t(found->failures) <= delays.size()) {
                Clock::duration pause = delays[std::size_t(found->failures - 1)];
                // Cut off by its time limit, it may still be on the
                // recogniser's hands: as long again lets that work end
                // before the same speech is sent again, with twice as long.
                if (const auto& had = outcome.error().timedOutAfter) {
                    pause = std::max<Clock::duration>(pause, *had);
                    found->limit = 2 * *had;
                }
                found->state = State::Waiting;
                // Counted from now: the time-out, or the failure's answer.
                found->due = now() + pause;
            } else {
                giveUp(*found, Unrecognized::Why::Failed);
            }
        }
        ++version_;
        changed_.notify_all();
    }
    deliver(lock);
}

FinalQueue::Entry* FinalQueue::find(std::uint64_t id) {
    for (Entry& entry : entries_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

void FinalQueue::settle(Entry& entry, State state) {
    entry.state = state;
    if (entry.samples) {
        keptSamples_ -= std::int64_t(entry.samples->size());
        entry.samples.reset();
    }
}

void FinalQueue::giveUp(Entry& entry, Unrecognized::Why why) {
    if (entry.state == State::Recognized || entry.state == State::GivenUp) {
        return;
    }
    entry.why = why;
    ++givenUp_;
    givenUpSeconds_ += entry.seconds;
    settle(entry, State::GivenUp);
}

void FinalQueue::giveUpAll(Unrecognized::Why why) {
    Lock lock(mutex_);
    for (Entry& entry : entries_) {
        giveUp(entry, why);
    }
    ++version_;
    changed_.notify_all();
    deliver(lock);
}

void FinalQueue::deliver(Lock& lock) {
    // One thread hands on at a time, so the order holds; whoever settles
    // an entry meanwhile leaves it to that thread, which looks again.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    for (;;) {
        std::vector<TranscriptionPipeline::FinalText> texts;
        std::vector<std::optional<Unrecognized>> lost; // in step with `texts`: one of the two
        std::size_t settled = 0;
        for (const Entry& entry : entries_) {
            if (entry.state == State::Recognized) {
                // People say the same thing twice; only a text recognised
                // again from audio already delivered is a repeat.
                const bool repeat = entry.text && entry.text->text == lastText_ && lastSpoken_ &&
                                    entry.spoken.distanceTo(*lastSpoken_) == Clock::duration::zero();
                if (entry.text && !repeat) {
                    lastText_ = entry.text->text;
                    lastSpoken_ = entry.spoken;
                    texts.push_back({.text = entry.text->text,
                                     .lowConfidenceWords = entry.text->lowConfidenceWords,
                                     .spoken = entry.spoken});
                    lost.emplace_back();
                }
            } else if (entry.state == State::GivenUp) {
                texts.emplace_back();
                lost.push_back(Unrecognized{.why = entry.why,
                                            .error = entry.error,
                                            .spoken = entry.spoken,
                                            .seconds = entry.seconds});
            } else {
                break;
            }
            ++settled;
        }
        if (settled == 0) {
            break;
        }
        lock.unlock();
        for (std::size_t i = 0; i < texts.size() && !stopped(); ++i) {
            if (lost[i]) {
                if (callbacks_.onUnrecognized) {
                    callbacks_.onUnrecognized(*lost[i]);
                }
            } else {
                callbacks_.onText(texts[i]);
            }
        }
        lock.lock();
        entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(settled));
    }
    delivering_ = false;
    changed_.notify_all();
}

bool FinalQueue::drain(std::stop_token cancel) {
    if (options_.runInline) {
        for (;;) {
            pump(true);
            Lock lock(mutex_);
            if (entries_.empty() && !delivering_) {
                return true;
            }
            if (cancel.stop_requested() || stopped()) {
                return false;
            }
        }
    }
    Lock lock(mutex_);
    return changed_.wait(lock, cancel, [&] {
        return stopped() || (entries_.empty() && !delivering_);
    }) && !stopped();
}

void FinalQueue::stop() {
    // No lock: a callback under way (which holds none) may be the caller.
    stopped_ = true;
    halt_.request_stop();
}

bool FinalQueue::idle() {
    Lock lock(mutex_);
    return entries_.empty() && !delivering_;
}

std::optional<FinalQueue::Clock::time_point> FinalQueue::undeliveredSince() {
    Lock lock(mutex_);
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.front().spoken.first;
}

QString FinalQueue::lastText() {
    Lock lock(mutex_);
    return lastText_;
}

int FinalQueue::givenUp() {
    Lock lock(mutex_);
    return givenUp_;
}

double FinalQueue::givenUpSeconds() {
    Lock lock(mutex_);
    return givenUpSeconds_;
}
