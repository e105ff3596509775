#include "audio/WhisperVAD.h"

#include "audio/SpeechLogging.h"
#include "data/SessionLog.h"

#include <whisper.h>

#include <QElapsedTimer>

#include <climits>
#include <mutex>

namespace {

constexpr double sampleRate = 16000.0;

QtMsgType messageType(ggml_log_level level) {
    switch (level) {
    case GGML_LOG_LEVEL_ERROR:
        return QtCriticalMsg;
    case GGML_LOG_LEVEL_WARN:
        return QtWarningMsg;
    case GGML_LOG_LEVEL_INFO:
        return QtInfoMsg;
    default:
        return QtDebugMsg;
    }
}

void routeLibraryLog(ggml_log_level level, const char* text, void*) {
    // Several informational lines come with every detection; most of the
    // time the category drops them, so nothing is built for them.
    const QtMsgType type = messageType(level);
    if (text == nullptr || !lcWhisperLibrary().isEnabled(type)) {
        return;
    }
    QByteArray line(text);
    while (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        return;
    }
    switch (type) {
    case QtCriticalMsg:
        qCCritical(lcWhisperLibrary).noquote() << line;
        break;
    case QtWarningMsg:
        qCWarning(lcWhisperLibrary).noquote() << line;
        break;
    case QtInfoMsg:
        qCInfo(lcWhisperLibrary).noquote() << line;
        break;
    default:
        qCDebug(lcWhisperLibrary).noquote() << line;
        break;
    }
}

// The library's logger is process-wide and writes to stderr until replaced.
void routeLibraryLogOnce() {
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(routeLibraryLog, nullptr); });
}

} // namespace

whisper_vad_params WhisperVAD::detectionParams() {
    whisper_vad_params params = whisper_vad_default_params();
    params.threshold = 0.5f;
    params.min_speech_duration_ms = 250;
    params.min_silence_duration_ms = 300;
    params.max_speech_duration_s = 28.0f;
    params.speech_pad_ms = 100;
    params.samples_overlap = 0.0f;
    return params;
}

void WhisperVAD::ContextDeleter::operator()(whisper_vad_context* ctx) const {
    whisper_vad_free(ctx);
}

SpeechSpans::Rules WhisperVAD::spanRules() {
    // The samples' overlap only concerns the library's own copying of speech
    // for its recogniser, never where the spans are.
    const whisper_vad_params params = detectionParams();
    return {.threshold = params.threshold,
            .minSpeechMs = params.min_speech_duration_ms,
            .minSilenceMs = params.min_silence_duration_ms,
            .maxSpeechSeconds = params.max_speech_duration_s,
            .speechPadMs = params.speech_pad_ms};
}

namespace {

WhisperVAD::Context openContext(const QString& modelPath, int threads) {
    routeLibraryLogOnce();
    whisper_vad_context_params params = whisper_vad_default_context_params();
    if (threads > 0) {
        params.n_threads = threads;
    }
    const QByteArray path = modelPath.toUtf8();
    WhisperVAD::Context ctx;
    try {
        ctx.reset(whisper_vad_init_from_file_with_params(path.constData(), params));
    } catch (...) {
        // A damaged model file can make the loader throw; it is then simply
        // not a detector.
        ctx.reset();
    }
    return ctx;
}

// The windows of a stream's context, one after another from where the last
// call left the model's state.
class ContextStream final : public SpeechStream {
public:
    ContextStream(WhisperVAD::Context ctx, std::shared_ptr<SerialQueue> queue)
        : ctx_(std::move(ctx)), queue_(std::move(queue)) {}

    // Freed on the queue too, never beside another context's work, and
    // without waiting for it: the last owner may be the main thread. The
    // queue runs what is queued before it goes, so the context is freed.
    ~ContextStream() override {
        if (queue_->isCurrent()) {
            ctx_.reset();
            return;
        }
        (void)queue_->submit([ctx = std::move(ctx_)]() mutable { ctx.reset(); });
    }

    ContextStream(const ContextStream&) = delete;
    ContextStream& operator=(const ContextStream&) = delete;

    std::optional<std::vector<float>> probabilities(std::span<const float> samples,
                                                    bool restart) override {
        if (samples.empty()) {
            return std::vector<float>{};
        }
        if (samples.size() > std::size_t(INT_MAX)) {
            return std::nullopt;
        }
        // The caller waits, so the samples outlive the job.
        return queue_->submit([this, samples, restart] { return onQueue(samples, restart); }).get();
    }

    // The window the library works in: the model file says, and the spans
    // are built for 32 ms ones. On the queue.
    bool hasExpectedWindow() {
        const std::vector<float> zeros(2 * windowSamples, 0.0f);
        const auto probs = onQueue(zeros, true);
        return probs && probs->size() == 2;
    }

private:
    std::optional<std::vector<float>> onQueue(std::span<const float> samples, bool restart) {
        try {
            if (restart) {
                whisper_vad_reset_state(ctx_.get());
            }
            if (!whisper_vad_detect_speech_no_reset(ctx_.get(), samples.data(),
                                                    int(samples.size()))) {
                return std::nullopt;
            }
            const float* probs = whisper_vad_probs(ctx_.get());
            const int count = whisper_vad_n_probs(ctx_.get());
            if (probs == nullptr || count < 0) {
                return std::nullopt;
            }
            return std::vector<float>(probs, probs + count);
        } catch (...) {
            return std::nullopt;
        }
    }

    WhisperVAD::Context ctx_;
    const std::shared_ptr<SerialQueue> queue_;
};

} // namespace

WhisperVAD::WhisperVAD(Context ctx, QString modelPath, int threads)
    : modelPath_(std::move(modelPath)), threads_(threads), ctx_(std::move(ctx)) {}

WhisperVAD::~WhisperVAD() = default;

std::unique_ptr<WhisperVAD> WhisperVAD::open(const QString& modelPath, int threads) {
    Context ctx = openContext(modelPath, threads);
    if (!ctx) {
        qCWarning(lcSpeech) << "speech detector model did not open:" << modelPath;
        return nullptr;
    }
    return std::unique_ptr<WhisperVAD>(new WhisperVAD(std::move(ctx), modelPath, threads));
}

std::unique_ptr<SpeechStream> WhisperVAD::openStream() {
    // On the queue: two pipelines may open theirs at once, and the library's
    // set-up is not known to be safe beside another or beside a detection.
    return queue_
        ->submit([this]() -> std::unique_ptr<SpeechStream> {
            Context ctx = openContext(modelPath_, threads_);
            if (!ctx) {
                qCWarning(lcSpeech) << "speech detector model did not open again:" << modelPath_;
                return nullptr;
            }
            auto stream = std::make_unique<ContextStream>(std::move(ctx), queue_);
            if (!stream->hasExpectedWindow()) {
                qCWarning(lcSpeech)
                    << "speech detector model has windows of another length:" << modelPath_;
                return nullptr;
            }
            return stream;
        })
        .get();
}

std::vector<SpeechSpan> WhisperVAD::detectSpeech(std::span<const float> samples) {
    // The caller waits, so the samples outlive the job.
    return queue_->submit([this, samples] { return detectOnQueue(samples); }).get();
}

std::vector<SpeechSpan> WhisperVAD::detectOnQueue(std::span<const float> samples) {
    if (!ctx_ || samples.empty() || samples.size() > std::size_t(INT_MAX)) {
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    whisper_vad_segments* segments = nullptr;
    try {
        segments = whisper_vad_segments_from_samples(ctx_.get(), detectionParams(), samples.data(),
                                                     int(samples.size()));
    } catch (...) {
        return {};
    }
    if (segments == nullptr) {
        return {};
    }
    const std::unique_ptr<whisper_vad_segments, decltype(&whisper_vad_free_segments)> owner(
        segments, &whisper_vad_free_segments);
    sessionLog(QString::asprintf("vad: buf=%.1fs time=%.2fs", double(samples.size()) / sampleRate,
                                 double(timer.nsecsElapsed()) / 1e9));

    std::vector<SpeechSpan> spans;
    const int count = whisper_vad_segments_n_segments(segments);
    spans.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        spans.push_back(
            {secondsFromCentiseconds(whisper_vad_segments_get_segment_t0(segments, i)),
             secondsFromCentiseconds(whisper_vad_segments_get_segment_t1(segments, i))});
    }
    return spans;
}
