#pragma once

#include "audio/ASRSegment.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// A stretch of speech in seconds from the first sample of the examined buffer.
struct SpeechSpan {
    double start = 0.0;
    double end = 0.0;

    bool operator==(const SpeechSpan&) const = default;
};

// A speech detector of its own for one stream of audio: the model's state
// carries from one call to the next, so each 32 ms window is examined once,
// in order. Used by one thread at a time.
class SpeechStream {
public:
    static constexpr std::size_t windowSamples = 512;

    virtual ~SpeechStream() = default;

    // The speech probability of each window of `samples`, which follow the
    // windows given before (or start afresh when `restart`). A shorter last
    // window counts as padded with zeros; after one, the next call must
    // restart. Nothing when the detector failed: its state is then unknown,
    // and the next call must restart too.
    virtual std::optional<std::vector<float>> probabilities(std::span<const float> samples,
                                                            bool restart) = 0;
};

// What the transcription pipeline drives: a speech detector and a recogniser.
// Engines are shared (two pipelines may hold one engine), so every operation
// is safe to call from several threads at once. The blocking calls are meant
// for worker threads, never the main thread.
class ASREngine {
public:
    // A failed recognition as the pipeline sees it. Each engine also offers
    // its own typed error through its own recognition call.
    struct Error {
        QString message;        // the engine's error description
        bool cancelled = false; // the caller's stop token fired; never shown
        // The engine's own time limit ran out after this long. The
        // recogniser may well be working on the request still.
        std::optional<std::chrono::milliseconds> timedOutAfter{};

        QString description() const { return message; }
        bool operator==(const Error&) const = default;
    };

    virtual ~ASREngine() = default;

    // 16 kHz mono samples in, speech spans in time order out. Never fails: an
    // engine without a working detector returns no spans.
    virtual std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) = 0;

    // A detector of its own for one pipeline's audio, which keeps the
    // model's state between calls: its probabilities, made into spans by
    // SpeechSpans with the detector's rules, give the spans detectSpeech
    // would. Null when the engine has none; the pipeline then asks
    // detectSpeech about its whole buffer at every step. Each call opens a
    // new one, whose detections take turns with the engine's others.
    virtual std::unique_ptr<SpeechStream> openSpeechStream() { return nullptr; }

    // 16 kHz mono samples in; no segment or exactly one. The stop token lets
    // an owner that is shutting down give up a slow request.
    virtual std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                                     std::stop_token stop) = 0;

    // transcribe() for speech whose last request ran out of the engine's
    // time: this one is given `limit` at least (the engine's own ceiling
    // still holds). An engine without a time limit of its own recognises
    // as transcribe() does.
    virtual std::expected<std::vector<ASRSegment>, Error>
    retranscribe(std::span<const float> samples, std::stop_token stop,
                 std::chrono::milliseconds limit) {
        (void)limit;
        return transcribe(samples, std::move(stop));
    }

    // Absent or "auto" for automatic detection, otherwise a language code
    // ("zh", "en"); applies from the next recognition on.
    virtual void setForcedLanguage(const std::optional<QString>& language) = 0;

    virtual void setHotwords(const QStringList& hotwords) = 0;

    // How many final recognitions of one pipeline may be in flight at once:
    // a recogniser that works one request at a time gains nothing from more.
    virtual int concurrentRecognitions() const { return 1; }
};
