#pragma once

#include "audio/ASREngine.h"
#include "audio/PCMRingBuffer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// Turns the samples gathering in one ring into final and interim text. A
// polling thread wakes half a second after each step, takes the new samples,
// asks the engine's detector where speech is and either cuts a final segment
// or recognises the speech so far as interim text. Everything the loop keeps
// between steps is touched by that thread alone.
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
    // Stops the loop and waits for a step that is under way to end.
    ~TranscriptionPipeline();

    TranscriptionPipeline(const TranscriptionPipeline&) = delete;
    TranscriptionPipeline& operator=(const TranscriptionPipeline&) = delete;

    // Transcribes only audio that arrives from now on. A second call does
    // nothing: a new session makes new pipelines.
    void start();

    // Asks the loop to end without waiting for it. A step already running
    // finishes, so the callbacks may still fire once.
    void stop();

    const QStringList hallucinationBlacklist;

private:
    struct Recognized {
        QString text;
        QStringList lowConfidenceWords;
    };

    void run(std::stop_token stop);
    void tick(std::stop_token stop);
    void cut(std::int64_t startSample, double cutEnd, std::stop_token stop);
    void interim(double secs, std::int64_t startSample, std::stop_token stop);
    std::optional<Recognized> recognizeText(std::span<const float> samples, std::stop_token stop);
    Clock::time_point now() const;

    const std::shared_ptr<PCMRingBuffer> ring_;
    const std::shared_ptr<ASREngine> engine_;
    const OnText onText_;
    const OnInterim onInterim_;
    const Pacing pacing_;

    // Loop state, owned by the polling thread once it runs.
    std::int64_t lastConsumedTotal_ = 0;
    std::vector<float> pending_;
    QString lastText_;
    QString lastInterimText_;
    std::optional<Clock::time_point> lastInterimAt_; // none: the distant past

    std::jthread task_;
};
