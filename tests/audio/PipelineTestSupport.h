#pragma once

// A transcription pipeline driven one step at a time, on the real detector,
// with a recognition engine that records what it is asked.
#include "audio/ASREngine.h"
#include "audio/TranscriptionPipeline.h"
#include "audio/WhisperVAD.h"
#include "support/QtPrinters.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace PipelineTest {

using namespace std::chrono_literals;

// Speech for `text`, synthesised once per program; empty without espeak-ng.
inline const std::vector<float>& say(const char* text) {
    static std::map<std::string, std::vector<float>> cache;
    auto it = cache.find(text);
    if (it == cache.end()) {
        it =
            cache.emplace(text, Speech::say(QString::fromUtf8(text)).value_or(std::vector<float>{}))
                .first;
    }
    return it->second;
}

// Polls `ready` for up to a minute.
template <typename Ready> bool waitUntilTrue(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline std::expected<std::vector<ASRSegment>, ASREngine::Error> answer(const QString& text) {
    return std::vector<ASRSegment>{{text, 0.0f, {}}};
}

// Stands in for the loop's wait between steps: each step runs when the test
// says so, and the test learns when it has finished. The clock advances half
// a second per step, as the real loop's would, and by whatever a slow
// recogniser takes. Interim and final recognitions run inline, inside the
// step (a failed final is retried at the first step after its pause).
class StepGate {
public:
    // The loop's thread may outlive the pipeline, so it holds the gate too.
    static TranscriptionPipeline::Pacing pacing(const std::shared_ptr<StepGate>& gate) {
        return {.pause = [gate](std::stop_token stop) { gate->pause(stop); },
                .now = [gate] { return gate->now(); },
                .runInterim = [](std::function<void()> job) { job(); },
                .finalsInline = true};
    }

    // A recognition that takes time on this clock.
    void advance(std::chrono::duration<double> taken) {
        std::scoped_lock lock(mutex_);
        extra_ += std::chrono::duration_cast<TranscriptionPipeline::Clock::duration>(taken);
    }

    // Runs one step; false when the loop did not come back within a minute.
    bool step() {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, 60s, [&] { return arrivals_ > steps_; })) {
            return false;
        }
        ++permits_;
        wake_.notify_all();
        if (!wake_.wait_for(lock, 60s, [&] { return arrivals_ > steps_ + 1; })) {
            return false;
        }
        ++steps_;
        return true;
    }

private:
    void pause(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ++arrivals_;
        wake_.notify_all();
        wake_.wait(lock, stop, [&] { return permits_ > 0; });
        if (permits_ > 0) {
            --permits_;
        }
    }

    TranscriptionPipeline::Clock::time_point now() {
        std::scoped_lock lock(mutex_);
        return TranscriptionPipeline::Clock::time_point{} + 1h + steps_ * 500ms + extra_;
    }

    std::mutex mutex_;
    TranscriptionPipeline::Clock::duration extra_{};
    std::condition_variable_any wake_;
    int arrivals_ = 0;
    int permits_ = 0;
    int steps_ = 0;
};

// The real detector, and a recogniser that answers from a script and keeps
// every buffer it was given.
class RecordingEngine final : public ASREngine {
public:
    using Reply = std::function<std::expected<std::vector<ASRSegment>, Error>(
        int call, std::size_t samples, std::stop_token stop)>;

    // By default call n answers "text n".
    explicit RecordingEngine(Reply reply = {})
        : vad_(WhisperVAD::open(TestPaths::vadModel())), reply_(std::move(reply)) {}

    bool hasDetector() const { return vad_ != nullptr; }

    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        {
            std::scoped_lock lock(mutex_);
            ++detections_;
        }
        return vad_->detectSpeech(samples);
    }

    // The detector's streams, counted as detections like the calls above.
    std::unique_ptr<SpeechStream> openSpeechStream() override {
        std::unique_ptr<SpeechStream> stream = vad_ ? vad_->openStream() : nullptr;
        if (!stream) {
            return nullptr;
        }
        return std::make_unique<CountedStream>(std::move(stream), [this](std::size_t samples) {
            std::scoped_lock lock(mutex_);
            ++detections_;
            streamedSamples_ += samples;
        });
    }

    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token stop) override {
        int call = 0;
        {
            std::scoped_lock lock(mutex_);
            calls_.emplace_back(samples.begin(), samples.end());
            call = int(calls_.size());
        }
        if (reply_) {
            return reply_(call, samples.size(), stop);
        }
        return std::vector<ASRSegment>{{QStringLiteral("text %1").arg(call), 0.0f, {}}};
    }

    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    int detections() {
        std::scoped_lock lock(mutex_);
        return detections_;
    }
    // How many samples the detector's streams were given.
    std::size_t streamedSamples() {
        std::scoped_lock lock(mutex_);
        return streamedSamples_;
    }
    std::vector<std::vector<float>> calls() {
        std::scoped_lock lock(mutex_);
        return calls_;
    }

private:
    class CountedStream final : public SpeechStream {
    public:
        CountedStream(std::unique_ptr<SpeechStream> inner, std::function<void(std::size_t)> count)
            : inner_(std::move(inner)), count_(std::move(count)) {}
        std::optional<std::vector<float>> probabilities(std::span<const float> samples,
                                                        bool restart) override {
            count_(samples.size());
            return inner_->probabilities(samples, restart);
        }

    private:
        std::unique_ptr<SpeechStream> inner_;
        std::function<void(std::size_t)> count_;
    };

    std::unique_ptr<WhisperVAD> vad_;
    Reply reply_;
    std::mutex mutex_;
    int detections_ = 0;
    std::size_t streamedSamples_ = 0;
    std::vector<std::vector<float>> calls_;
};

struct Delivered {
    std::mutex mutex;
    QStringList texts;
    std::vector<QStringList> words;
    std::vector<CaptureSpan> spoken;
    QStringList interims;
    std::vector<TranscriptionPipeline::Recognition> recognitions;
    std::vector<TranscriptionPipeline::Unrecognized> lost;
    // Texts and lost speech in the order they came: a text, or "lost".
    QStringList order;
    std::optional<TranscriptionPipeline::Finished> finished;

    QStringList textsNow() {
        std::scoped_lock lock(mutex);
        return texts;
    }
    QStringList interimsNow() {
        std::scoped_lock lock(mutex);
        return interims;
    }
    QStringList orderNow() {
        std::scoped_lock lock(mutex);
        return order;
    }

    // Callbacks that record into `d`, which the loop's thread shares.
    static TranscriptionPipeline::Callbacks into(const std::shared_ptr<Delivered>& d) {
        return {
            .onText =
                [d](const TranscriptionPipeline::FinalText& text) {
                    std::scoped_lock lock(d->mutex);
                    d->texts.append(text.text);
                    d->order.append(text.text);
                    d->words.push_back(text.lowConfidenceWords);
                    d->spoken.push_back(text.spoken);
                },
            .onInterim =
                [d](const QString& text) {
                    std::scoped_lock lock(d->mutex);
                    d->interims.append(text);
                },
            .onRecognition =
                [d](const TranscriptionPipeline::Recognition& recognition) {
                    std::scoped_lock lock(d->mutex);
                    d->recognitions.push_back(recognition);
                },
            .onProgress = {},
            .onFinished =
                [d](const TranscriptionPipeline::Finished& finished) {
                    std::scoped_lock lock(d->mutex);
                    d->finished = finished;
                },
            .onUnrecognized =
                [d](const TranscriptionPipeline::Unrecognized& speech) {
                    std::scoped_lock lock(d->mutex);
                    d->lost.push_back(speech);
                    d->order.append(QStringLiteral("lost"));
                },
        };
    }
};

// One pipeline on its own ring, fed and stepped by the test. The callbacks
// and the gate are shared with the loop's thread, which may outlive the
// pipeline.
struct Harness {
    // `earlier` is in the ring before the pipeline starts, as a previous
    // session's audio would be. Interims run inline unless `interimThread`.
    explicit Harness(RecordingEngine::Reply reply = {}, std::span<const float> earlier = {},
                     bool interimThread = false)
        : ring(std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0)),
          engine(std::make_shared<RecordingEngine>(std::move(reply))),
          pipeline(ring, engine, Delivered::into(delivered), pacing(gate, interimThread)) {
        ring->write(earlier);
        pipeline.start();
    }

    static TranscriptionPipeline::Pacing pacing(const std::shared_ptr<StepGate>& gate,
                                                bool interimThread) {
        TranscriptionPipeline::Pacing pacing = StepGate::pacing(gate);
        if (interimThread) {
            pacing.runInterim = {};
        }
        return pacing;
    }

    // Writes the samples into the ring and runs one step over them.
    bool feed(std::span<const float> samples) {
        ring->write(samples);
        fed.insert(fed.end(), samples.begin(), samples.end());
        return gate->step();
    }

    // Finishes the pipeline and waits for its report.
    std::optional<TranscriptionPipeline::Finished> finish(std::chrono::milliseconds limit = 10s) {
        pipeline.finish(limit);
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::scoped_lock lock(delivered->mutex);
                if (delivered->finished) {
                    return delivered->finished;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // Feeds `samples` in half-second pieces, one step each, until `stop` says so.
    template <typename Stop> std::size_t feedInSteps(std::span<const float> samples, Stop stop) {
        constexpr std::size_t piece = Speech::sampleRate / 2;
        std::size_t offset = 0;
        while (offset < samples.size()) {
            const std::size_t n = std::min(piece, samples.size() - offset);
            if (!feed(samples.subspan(offset, n))) {
                ADD_FAILURE() << "pipeline step did not finish";
                break;
            }
            offset += n;
            if (stop()) {
                break;
            }
        }
        return offset;
    }

    std::shared_ptr<StepGate> gate = std::make_shared<StepGate>();
    std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
    std::vector<float> fed; // everything written so far
    std::shared_ptr<PCMRingBuffer> ring;
    std::shared_ptr<RecordingEngine> engine;
    TranscriptionPipeline pipeline;
};

} // namespace PipelineTest
