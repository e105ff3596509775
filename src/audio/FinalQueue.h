#pragma once

#include "audio/ASREngine.h"
#include "audio/TranscriptionPipeline.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// What one recognition gives after the pipeline's filter: a text and its
// low-confidence words, nothing (no usable speech), or the engine's error.
struct RecognizedText {
    QString text;
    QStringList lowConfidenceWords;
};
using RecognitionOutcome = std::expected<std::optional<RecognizedText>, ASREngine::Error>;

// `limit`: a retry of speech whose last request ran out of the engine's
// time asks for that long at least (zero: the engine's own limit).
RecognitionOutcome recognizeFiltered(ASREngine& engine, const QStringList& blacklist,
                                     std::span<const float> samples, std::stop_token stop,
                                     std::chrono::milliseconds limit = {});

// The final segments of one pipeline, from their cut to their delivery. They
// are recognised on threads of their own, as many at once as the engine
// takes, so the polling loop goes on cutting newer speech while a slow or
// failing recogniser works; texts still leave in the order spoken. A
// recognition that fails is retried after a growing pause. One that ran out
// of the engine's time may still be on the recogniser's hands: it is asked
// again only after as long again as it had, and given twice that, so that
// a slow recogniser is never sent one piece of speech while it still works
// on it, nor made to answer what was given up. One that fails for good, that the bound on kept audio pushes out, or that a finish's time
// limit overtakes is given up and reported as unrecognised speech, so that
// nothing said is lost without a trace. Private to the pipeline.
class FinalQueue : public std::enable_shared_from_this<FinalQueue> {
public:
    using Clock = TranscriptionPipeline::Clock;
    using Unrecognized = TranscriptionPipeline::Unrecognized;

    struct Options {
        int inFlight = 1;
        // The pause before each retry; a failure after the last one gives up.
        std::vector<Clock::duration> retryDelays;
        // Audio waiting for its recognition, per source; beyond it the
        // oldest is given up.
        double keptSecondsLimit = 120.0;
        // Tests: recognitions run inside pump(), on the caller's thread and
        // clock, instead of on threads of the queue's own.
        bool runInline = false;
        std::function<Clock::time_point()> now;
        // Each finished recognition's time and audio length, for pacing.
        std::function<void(double taken, double audio)> onTimed;
    };

    // `cancel` gives up the recognitions in flight (a stop, or a finish's
    // time limit); the callbacks are the pipeline's.
    FinalQueue(std::shared_ptr<ASREngine> engine, QStringList blacklist,
               TranscriptionPipeline::Callbacks callbacks, std::stop_token cancel, Options options);
    ~FinalQueue();

    FinalQueue(const FinalQueue&) = delete;
    FinalQueue& operator=(const FinalQueue&) = delete;

    // The polling thread's side.
    void push(std::vector<float> samples, const CaptureSpan& spoken);
    // Inline only: runs the recognitions that are due (all that wait, their
    // pauses cut short, when `ignorePauses`).
    void pump(bool ignorePauses = false);
    // Waits until everything pushed has been delivered; false when `cancel`
    // fired first.
    bool drain(std::stop_token cancel);
    // Reports everything not delivered yet as unrecognised, for `why`.
    void giveUpAll(Unrecognized::Why why);
    // Nothing more is recognised or delivered; the threads end.
    void stop();

    // Nothing waits, is recognised or is being delivered.
    bool idle();
    // When the oldest speech not delivered yet began; none when all is.
    std::optional<Clock::time_point> undeliveredSince();
    // The last final text delivered.
    QString lastText();
    // Given up so far, and their audio's length.
    int givenUp();
    double givenUpSeconds();

private:
    enum class State { Waiting, InFlight, Recognized, GivenUp };
    struct Entry {
        std::uint64_t id = 0;
        std::shared_ptr<const std::vector<float>> samples; // released once settled
        double seconds = 0;
        CaptureSpan spoken;
        State state = State::Waiting;
        int failures = 0;
        Clock::time_point due{};
        // Asked of the engine's time limit; zero: its own.
        std::chrono::milliseconds limit{};
        std::optional<RecognizedText> text;
        Unrecognized::Why why = Unrecognized::Why::Failed;
        QString error;
    };
    using Lock = std::unique_lock<std::mutex>;

    Clock::time_point now() const { return options_.now ? options_.now() : Clock::now(); }
    void work(std::stop_token halt);
    // The first waiting entry that is due, and the earliest due time among
    // those that are not yet.
    Entry* nextDue(Clock::time_point at, bool ignorePauses,
                   std::optional<Clock::time_point>& later);
    // Recognises one entry; called without the lock, returns with it.
    void recognize(Lock& lock, Entry& entry);
    void settle(Entry& entry, State state);
    void giveUp(Entry& entry, Unrecognized::Why why);
    void enforceBound();
    Entry* find(std::uint64_t id);
    // Hands on what is settled at the front, in order; one thread at a time.
    void deliver(Lock& lock);
    bool stopped() const { return stopped_.load(); }

    const std::shared_ptr<ASREngine> engine_;
    const QStringList blacklist_;
    const TranscriptionPipeline::Callbacks callbacks_;
    const std::stop_token cancel_;
    const Options options_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::stop_source halt_;
    std::atomic<bool> stopped_ = false;
    std::deque<Entry> entries_;
    std::uint64_t lastID_ = 0;
    std::uint64_t version_ = 0; // bumped whenever a worker may find new work
    std::int64_t keptSamples_ = 0;
    int workers_ = 0;
    bool delivering_ = false;
    // The last text delivered, and when its speech was captured: a repeat
    // is dropped only when it was recognised from the same audio.
    QString lastText_;
    std::optional<CaptureSpan> lastSpoken_;
    int givenUp_ = 0;
    double givenUpSeconds_ = 0;
};
