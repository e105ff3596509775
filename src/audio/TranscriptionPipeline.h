#pragma once

#include "audio/ASREngine.h"
#include "audio/PCMRingBuffer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

// Turns the samples gathering in one ring into final and interim text. A
// polling thread wakes half a second after each step, takes the new samples,
// asks the engine's detector where speech is and either cuts a final segment
// or recognises the speech so far as interim text. Everything the loop uses
// (ring, engine, callbacks and the state kept between steps) lives in an
// object that the polling thread owns, so releasing the pipeline never waits
// for a step: the step finishes on its own and may still call back once. The
// callbacks run on the loop's thread and must hold what they reach weakly or
// by shared ownership.
class TranscriptionPipeline {
public:
    using Clock = std::chrono::steady_clock;
    // A non-empty filtered final text and the uncertain words of its pieces.
    using OnText = std::function<void(const QString& text, const QStringList& lowConfidenceWords)>;
    // Provisional text for the live line; the empty string clears it.
    using OnInterim = std::function<void(const QString& text)>;

    // How the loop waits between steps and tells the time. The defaults sleep
    // half a second (a stop wakes them at once) and read the steady clock;
    // tests drive the loop one step at a time with their own.
    struct Pacing {
        std::function<void(std::stop_token)> pause;
        std::function<Clock::time_point()> now;
    };

    static constexpr int sampleRate = 16000;
    static constexpr double maxPendingSeconds = 8.0;
    static constexpr double trailingSilenceSeconds = 0.3;
    static constexpr double interimMinSeconds = 1.2;

    TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring, std::shared_ptr<ASREngine> engine,
                          OnText onText, OnInterim onInterim, Pacing pacing = {});
    // Stops the loop without waiting for it. Safe on any thread, the loop's
    // own included (a callback may release the pipeline).
    ~TranscriptionPipeline();

    TranscriptionPipeline(const TranscriptionPipeline&) = delete;
    TranscriptionPipeline& operator=(const TranscriptionPipeline&) = delete;

    // Transcribes only audio that arrives from now on. A second call does
    // nothing: a new session makes new pipelines.
    void start();

    // Asks the loop to end without waiting for it. A step already running
    // finishes, so the callbacks may still fire once. A pipeline stopped
    // before its start never runs.
    void stop();

    const QStringList hallucinationBlacklist;

private:
    class Loop;

    // Until start() hands it to the polling thread.
    std::shared_ptr<Loop> loop_;
    std::stop_source stop_;
};
