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
#include <memory>
#include <mutex>

namespace PipelineTest {

using namespace std::chrono_literals;

// Stands in for the loop's half-second sleep: each step runs when the test
// says so, and the test learns when it has finished. The clock advances half
// a second per step, as the real loop's would.
class StepGate {
public:
    // The loop's thread may outlive the pipeline, so it holds the gate too.
    static TranscriptionPipeline::Pacing pacing(const std::shared_ptr<StepGate>& gate) {
        return {.pause = [gate](std::stop_token stop) { gate->pause(stop); },
                .now = [gate] { return gate->now(); }};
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
        return TranscriptionPipeline::Clock::time_point{} + 1h + steps_ * 500ms;
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    int arrivals_ = 0;
    int permits_ = 0;
    int steps_ = 0;
};

// The real detector, and a recogniser that answers from a script and keeps
// every buffer it was given.
class RecordingEngine final : public ASREngine {
public:
    using Reply =
        std::function<std::expected<std::vector<ASRSegment>, Error>(int call, std::size_t samples)>;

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

    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token) override {
        int call = 0;
        {
            std::scoped_lock lock(mutex_);
            calls_.emplace_back(samples.begin(), samples.end());
            call = int(calls_.size());
        }
        if (reply_) {
            return reply_(call, samples.size());
        }
        return std::vector<ASRSegment>{{QStringLiteral("text %1").arg(call), 0.0f, {}}};
    }

    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    int detections() {
        std::scoped_lock lock(mutex_);
        return detections_;
    }
    std::vector<std::vector<float>> calls() {
        std::scoped_lock lock(mutex_);
        return calls_;
    }

private:
    std::unique_ptr<WhisperVAD> vad_;
    Reply reply_;
    std::mutex mutex_;
    int detections_ = 0;
    std::vector<std::vector<float>> calls_;
};

struct Delivered {
    std::mutex mutex;
    QStringList texts;
    std::vector<QStringList> words;
    QStringList interims;

    QStringList textsNow() {
        std::scoped_lock lock(mutex);
        return texts;
    }
    QStringList interimsNow() {
        std::scoped_lock lock(mutex);
        return interims;
    }
};

// One pipeline on its own ring, fed and stepped by the test. The callbacks
// and the gate are shared with the loop's thread, which may outlive the
// pipeline.
struct Harness {
    // `earlier` is in the ring before the pipeline starts, as a previous
    // session's audio would be.
    explicit Harness(RecordingEngine::Reply reply = {}, std::span<const float> earlier = {})
        : ring(std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0)),
          engine(std::make_shared<RecordingEngine>(std::move(reply))),
          pipeline(
              ring, engine,
              [d = delivered](const QString& text, const QStringList& words) {
                  std::scoped_lock lock(d->mutex);
                  d->texts.append(text);
                  d->words.push_back(words);
              },
              [d = delivered](const QString& text) {
                  std::scoped_lock lock(d->mutex);
                  d->interims.append(text);
              },
              StepGate::pacing(gate)) {
        ring->write(earlier);
        pipeline.start();
    }

    // Writes the samples into the ring and runs one step over them.
    bool feed(std::span<const float> samples) {
        ring->write(samples);
        fed.insert(fed.end(), samples.begin(), samples.end());
        return gate->step();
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
