// The speech path's speed: what the detector wrapper costs over a raw library
// call, and how soon after an utterance ends a pipeline fed at real time
// delivers its text (one pipeline, and two sharing one engine on two cores).
#include "audio/ASREngine.h"
#include "audio/TranscriptionPipeline.h"
#include "audio/WhisperVAD.h"
#include "data/DataFolder.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int rate = Speech::sampleRate;

const std::vector<float>& sentence() {
    static const std::vector<float> samples =
        Speech::say(QStringLiteral("This is a sentence for the detector to find."))
            .value_or(std::vector<float>{});
    return samples;
}

std::vector<float> speechTrack(double seconds) {
    std::vector<float> track;
    while (double(track.size()) < seconds * rate && !sentence().empty()) {
        Speech::append(track, sentence());
        Speech::append(track, Speech::silence(0.7));
    }
    track.resize(std::size_t(seconds * rate));
    return track;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Raw library call and WhisperVAD::detectSpeech, alternating on the same
// audio with the same parameters, so that a busy machine slows both alike.
// threads 1 is what the program uses (WhisperVAD::open's default); 0 keeps
// the library's default context parameters (four threads), for comparison.
void BM_DetectorWrapperOverhead(benchmark::State& state) {
    const auto track = speechTrack(double(state.range(0)));
    const int threads = int(state.range(1));
    const QByteArray model = TestPaths::vadModel().toUtf8();
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    if (threads > 0) {
        cparams.n_threads = threads;
    }
    std::unique_ptr<whisper_vad_context, decltype(&whisper_vad_free)> raw(
        whisper_vad_init_from_file_with_params(model.constData(), cparams), &whisper_vad_free);
    const auto wrapper = WhisperVAD::open(TestPaths::vadModel(), threads);
    if (!raw || !wrapper || sentence().empty()) {
        state.SkipWithError("detector model or speech synthesis missing");
        return;
    }
    // The wrapper's own settings, so the two calls do the same work.
    const whisper_vad_params params = WhisperVAD::detectionParams();

    Clock::duration rawTotal{};
    Clock::duration wrapperTotal{};
    // The quickest call of each is the least disturbed by other work on the
    // machine; their ratio is the steadier figure.
    Clock::duration rawBest = Clock::duration::max();
    Clock::duration wrapperBest = Clock::duration::max();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        whisper_vad_segments* segments =
            whisper_vad_segments_from_samples(raw.get(), params, track.data(), int(track.size()));
        std::vector<SpeechSpan> spans;
        for (int i = 0; i < whisper_vad_segments_n_segments(segments); ++i) {
            spans.push_back({whisper_vad_segments_get_segment_t0(segments, i) / 100.0,
                             whisper_vad_segments_get_segment_t1(segments, i) / 100.0});
        }
        whisper_vad_free_segments(segments);
        benchmark::DoNotOptimize(spans.data());
        const auto t1 = Clock::now();
        const auto wrapped = wrapper->detectSpeech(track);
        benchmark::DoNotOptimize(wrapped.data());
        const auto t2 = Clock::now();
        rawTotal += t1 - t0;
        wrapperTotal += t2 - t1;
        rawBest = std::min(rawBest, t1 - t0);
        wrapperBest = std::min(wrapperBest, t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = seconds(rawTotal) * 1000 / n;
    state.counters["wrapper_ms"] = seconds(wrapperTotal) * 1000 / n;
    state.counters["ratio"] = seconds(wrapperTotal) / seconds(rawTotal);
    state.counters["best_ratio"] = seconds(wrapperBest) / seconds(rawBest);
}
BENCHMARK(BM_DetectorWrapperOverhead)
    ->ArgsProduct({{1, 5, 10, 30}, {0, 1}})
    ->ArgNames({"seconds", "threads"})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// The real detector and a recogniser that costs nothing and never repeats
// itself, so every final cut is delivered.
class ZeroCostEngine final : public ASREngine {
public:
    explicit ZeroCostEngine(int threads) : vad_(WhisperVAD::open(TestPaths::vadModel(), threads)) {}
    bool ready() const { return vad_ != nullptr; }
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        return vad_->detectSpeech(samples);
    }
    std::unique_ptr<SpeechStream> openSpeechStream() override { return vad_->openStream(); }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>,
                                                             std::stop_token) override {
        return std::vector<ASRSegment>{{QStringLiteral("piece %1").arg(++calls_), 0.0f, {}}};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

private:
    std::unique_ptr<WhisperVAD> vad_;
    std::atomic<int> calls_ = 0;
};

// One source: utterances separated by pauses, written into its ring in 10 ms
// pieces at real time; the time each utterance ends and each final text
// arrives.
struct Source {
    std::shared_ptr<PCMRingBuffer> ring = std::make_shared<PCMRingBuffer>(rate, 60.0);
    std::mutex mutex;
    std::vector<Clock::time_point> utteranceEnds;
    std::vector<Clock::time_point> texts;

    void feed(int utterances, double pause, Clock::time_point start) {
        const std::vector<float> gap = Speech::silence(pause);
        auto at = start;
        auto write = [&](const std::vector<float>& samples) {
            for (std::size_t i = 0; i < samples.size(); i += rate / 100) {
                const std::size_t n = std::min<std::size_t>(rate / 100, samples.size() - i);
                std::this_thread::sleep_until(at);
                ring->write(std::span(samples).subspan(i, n));
                at += std::chrono::microseconds(std::int64_t(n) * 1'000'000 / rate);
            }
        };
        for (int i = 0; i < utterances; ++i) {
            write(sentence());
            {
                std::scoped_lock lock(mutex);
                utteranceEnds.push_back(Clock::now());
            }
            write(gap);
        }
    }

    // Seconds from each utterance's end to its text.
    std::vector<double> latencies() {
        std::scoped_lock lock(mutex);
        std::vector<double> result;
        for (std::size_t i = 0; i < std::min(utteranceEnds.size(), texts.size()); ++i) {
            result.push_back(seconds(texts[i] - utteranceEnds[i]));
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5))];
}

// Restricts the whole process to its first `cores` allowed CPUs while alive.
class CoreLimit {
public:
    explicit CoreLimit(int cores) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof(limited), &limited);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof(saved_), &saved_); }

private:
    cpu_set_t saved_;
};

// state.range(0): number of sources sharing the engine; range(1): cores
// allowed (0: all); range(2): detector threads (1: the program's; 0: the
// library's default of four).
void BM_PipelineLatency(benchmark::State& state) {
    const int sourcesCount = int(state.range(0));
    std::optional<CoreLimit> limit;
    if (state.range(1) > 0) {
        limit.emplace(int(state.range(1)));
    }
    constexpr int utterances = 15;
    constexpr double pause = 1.5;
    for (auto _ : state) {
        auto engine = std::make_shared<ZeroCostEngine>(int(state.range(2)));
        if (!engine->ready() || sentence().empty()) {
            state.SkipWithError("detector model or speech synthesis missing");
            return;
        }
        std::vector<std::unique_ptr<Source>> sources;
        std::vector<std::unique_ptr<TranscriptionPipeline>> pipelines;
        for (int i = 0; i < sourcesCount; ++i) {
            sources.push_back(std::make_unique<Source>());
            Source* source = sources.back().get();
            pipelines.push_back(std::make_unique<TranscriptionPipeline>(
                source->ring, engine,
                TranscriptionPipeline::Callbacks{
                    .onText =
                        [source](const TranscriptionPipeline::FinalText&) {
                            std::scoped_lock lock(source->mutex);
                            source->texts.push_back(Clock::now());
                        },
                    .onInterim = [](const QString&) {}}));
            pipelines.back()->start();
        }
        const auto start = Clock::now() + 100ms;
        std::vector<std::jthread> feeders;
        for (int i = 0; i < sourcesCount; ++i) {
            // The second source runs 0.8 s behind so their steps do not align.
            feeders.emplace_back([&, i] {
                sources[std::size_t(i)]->feed(utterances, pause,
                                              start + std::chrono::milliseconds(800 * i));
            });
        }
        feeders.clear();
        std::this_thread::sleep_for(2s); // the last cut and its text
        pipelines.clear();

        for (int i = 0; i < sourcesCount; ++i) {
            Source& source = *sources[std::size_t(i)];
            const auto latencies = source.latencies();
            const std::string tag = "src" + std::to_string(i) + "_";
            state.counters[tag + "delivered"] = double(source.texts.size());
            state.counters[tag + "expected"] = double(utterances);
            state.counters[tag + "p50_s"] = percentile(latencies, 0.50);
            state.counters[tag + "p95_s"] = percentile(latencies, 0.95);
            state.counters[tag + "max_s"] = latencies.empty() ? 0 : latencies.back();
        }
    }
}
BENCHMARK(BM_PipelineLatency)
    ->ArgsProduct({{1}, {0}, {0, 1}})
    ->ArgsProduct({{2}, {2}, {0, 1}})
    ->ArgNames({"sources", "cores", "threads"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void quietWhisper(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    // The detector writes a session-log line per call: keep it out of the
    // user's real data folder, but let it be written as in the program.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    DataFolder::ensureExists();
    whisper_log_set(quietWhisper, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
