#pragma once

#include "audio/ASREngine.h"
#include "audio/SpeechSpans.h"
#include "platform/SerialQueue.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

struct whisper_vad_context;
struct whisper_vad_params;

// The Silero voice-activity detector of whisper.cpp behind one serial queue:
// detections of one detector never overlap, and the library's context is
// touched only on that queue and at release. Owned by one engine, which may
// serve two pipelines; each pipeline opens a stream of its own, with its own
// context, whose detections take turns on the same queue.
class WhisperVAD {
public:
    // The detector with its model opened, or null when the model cannot be
    // opened. The library's default context parameters, except for the
    // thread count: one thread (0 keeps the library's four). The model works
    // through 32 ms windows one after another, and four threads meeting at
    // every window cost far more than they share: on a busy machine a
    // detection took ten to forty times as long, enough for a pipeline to
    // fall behind and for two pipelines on two cores to stall.
    static std::unique_ptr<WhisperVAD> open(const QString& modelPath, int threads = 1);

    ~WhisperVAD();

    WhisperVAD(const WhisperVAD&) = delete;
    WhisperVAD& operator=(const WhisperVAD&) = delete;

    // Blocks the calling thread while the detection runs on the detector's
    // queue. Never fails: every problem gives no spans.
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples);

    // A context of its own for one stream of audio, from the same model;
    // null when it cannot be opened. Its detections run on this detector's
    // queue, which it shares, so it may outlive the detector.
    std::unique_ptr<SpeechStream> openStream();

    // The detection settings every call uses; every field is set, since the
    // library's defaults differ. Callers need <whisper.h> to use the value.
    static whisper_vad_params detectionParams();
    // The same settings for spans built from a stream's probabilities.
    static SpeechSpans::Rules spanRules();

    // The library reports segment times in hundredths of a second.
    static constexpr double secondsFromCentiseconds(double centiseconds) {
        return centiseconds / 100.0;
    }

    struct ContextDeleter {
        void operator()(whisper_vad_context* ctx) const;
    };
    using Context = std::unique_ptr<whisper_vad_context, ContextDeleter>;

private:
    WhisperVAD(Context ctx, QString modelPath, int threads);

    std::vector<SpeechSpan> detectOnQueue(std::span<const float> samples);

    const QString modelPath_;
    const int threads_;
    // Declared before the queue so that the queue, which runs every job still
    // queued when it goes, is gone before the context is freed. A stream may
    // keep the queue, but then no job of ours is left in it.
    Context ctx_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>("quillmere.vad");
};
