#pragma once

// The transcription pipeline's loop: what one polling thread owns and does.
// Private to TranscriptionPipeline.
#include "audio/FinalQueue.h"
#include "audio/PipelineTime.h"
#include "audio/SpeechCuts.h"
#include "audio/SpeechTracker.h"
#include "audio/TranscriptionPipeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

class TranscriptionPipeline::Loop : public std::enable_shared_from_this<Loop> {
public:
    Loop(std::shared_ptr<PCMRingBuffer> ring, std::shared_ptr<ASREngine> engine,
         Callbacks callbacks, Pacing pacing, QStringList blacklist);
    ~Loop();

    // Called before the thread starts, which publishes what it sets.
    void begin() { lastConsumedTotal_ = ring_->totalWritten(); }
    void run();

    // Any thread.
    void stop();
    void finish(std::chrono::milliseconds limit);

private:
    // An interim recognition's answer, left for the loop by its thread.
    struct Answer {
        quint64 generation = 0; // the cut generation it was asked in
        RecognitionOutcome outcome;
        double seconds = 0; // how long it took
        double audioSeconds = 0;
    };

    // ---- the loop's thread only
    void waitForNextStep(Clock::time_point due);
    // True when speech runs on to the end of the buffer.
    bool tick();
    void flush();
    // Reads what arrived since the last step, up to `limit` (a total).
    void consume(std::int64_t limit);
    // Examines at most the hard cap's worth from the front of `pending_`,
    // up to its last whole detector window unless `everything` may be seen.
    std::size_t examinedSamples(bool everything = false);
    // The detector's spans over the front `examined` samples of `pending_`.
    std::vector<SpeechSpan> detect(std::size_t examined);
    // Removes samples from the front of `pending_`.
    void dropPending(std::size_t count);
    // Hands every cut of `plan` to the finals' queue.
    void cutAll(const SpeechCuts::Plan& plan);
    void maybeStartInterim(std::int64_t startSample);
    void takeAnswer();
    void report(const Recognition& recognition);
    void reportSettled(std::int64_t settledSample);
    CaptureSpan spokenBetween(double from, double to) const;
    Clock::time_point now() const { return pacing_.now ? pacing_.now() : Clock::now(); }
    bool stopped() const { return stopped_.load(); }

    const std::shared_ptr<PCMRingBuffer> ring_;
    const std::shared_ptr<ASREngine> engine_;
    const Callbacks callbacks_;
    const Pacing pacing_;
    const QStringList blacklist_;

    // ---- shared with stop(), finish() and the interim thread
    std::mutex control_;
    std::condition_variable_any wake_;
    std::stop_source halt_;   // stop or finish: the loop stops waiting
    std::stop_source cancel_; // stop, or finish's time limit: recognitions give up
    std::atomic<bool> stopped_ = false;
    bool finishRequested_ = false;
    std::int64_t finishTotal_ = 0;
    std::optional<Answer> answer_;
    Clock::time_point finishDeadline_{};
    std::jthread watchdog_; // fires cancel_ at finish's time limit

    // The last recognition's time and its time per second of audio, from
    // the interim thread and the finals' threads, which may outlive the loop.
    struct Pace {
        std::atomic<double> lastSeconds = 0;
        std::atomic<double> perAudioSecond = 0;
        void note(double taken, double audio);
    };
    const std::shared_ptr<Pace> pace_ = std::make_shared<Pace>();
    const std::shared_ptr<FinalQueue> finals_;

    // ---- the loop's thread only
    bool finishing_ = false;
    std::int64_t lastConsumedTotal_ = 0;
    std::vector<float> pending_;
    SpeechTracker speech_{engine_};
    // How many samples from the front of `pending_` are exactly zero.
    std::size_t silentPrefix_ = 0;
    QString lastInterimText_;
    quint64 cutGeneration_ = 0;
    bool interimInFlight_ = false;
    std::stop_source interimStop_;
    std::optional<Clock::time_point> lastInterimAt_; // none: the distant past
    double interimCredit_;
};
