// Ring throughput and the cost of one detector call on growing buffers.
#include "audio/PCMRingBuffer.h"
#include "audio/WhisperVAD.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>

#include <memory>

namespace {

// One write per round into a ring that outlives the loop, so most sizes soon measure a ring that
// is already full. At 160 samples a round counts 160 × 4 = 640 bytes.
void BM_RingWrite(benchmark::State& state) {
    PCMRingBuffer ring(16000, 60.0);
    const std::vector<float> block(std::size_t(state.range(0)), 0.25f);
    for (auto _ : state) {
        ring.write(block);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * std::int64_t(sizeof(float)));
}
BENCHMARK(BM_RingWrite)->Arg(160)->Arg(800)->Arg(16000);

// Each round writes a block and reads back what came after `consumed`. Moving `consumed` to
// `r.total` keeps the request at one block; left at 0, it would ask for the whole past every time.
// The larger size, 960,000, is 16,000 × 60, the product of the ring's two arguments.
void BM_RingReadSince(benchmark::State& state) {
    PCMRingBuffer ring(16000, 60.0);
    const std::vector<float> block(std::size_t(state.range(0)), 0.25f);
    std::int64_t consumed = 0;
    for (auto _ : state) {
        ring.write(block);
        auto r = ring.samplesSince(consumed);
        consumed = r.total;
        benchmark::DoNotOptimize(r.samples.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * std::int64_t(sizeof(float)));
}
BENCHMARK(BM_RingReadSince)->Arg(8000)->Arg(960000);

// Speech (a sentence, then a pause) repeated to fill the requested seconds.
std::vector<float> speechTrack(double seconds) {
    // Synthesized once and shared by later calls. Without a sentence the track is silence only,
    // and the loop still ends because each pass adds a pause.
    static const auto sentence =
        Speech::say(QStringLiteral("This is a sentence for the detector."));
    std::vector<float> track;
    while (double(track.size()) < seconds * Speech::sampleRate) {
        if (sentence) {
            Speech::append(track, *sentence);
        }
        Speech::append(track, Speech::silence(0.7));
    }
    // The loop stops past the goal, so the excess is cut: for 1 s of pauses alone, 1.4 s becomes 1
    // s.
    track.resize(std::size_t(seconds * Speech::sampleRate));
    return track;
}

void BM_DetectorCall(benchmark::State& state) {
    const QByteArray model = TestPaths::vadModel().toUtf8();
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = int(state.range(1));
    // The model is opened outside the timed loop and reused by each round; the deleter frees it on
    // every way out.
    std::unique_ptr<whisper_vad_context, decltype(&whisper_vad_free)> ctx(
        whisper_vad_init_from_file_with_params(model.constData(), cparams), &whisper_vad_free);
    if (!ctx) {
        state.SkipWithError("detector model did not open");
        return;
    }
    const auto track = speechTrack(double(state.range(0)));
    // The program's own detection settings: the library's defaults cut real
    // speech into other spans, at another cost.
    const whisper_vad_params params = WhisperVAD::detectionParams();
    for (auto _ : state) {
        // The caller owns the returned segments. Freeing them in the loop is part of the measured
        // time, and without it memory would grow with the rounds.
        whisper_vad_segments* segments =
            whisper_vad_segments_from_samples(ctx.get(), params, track.data(), int(track.size()));
        whisper_vad_free_segments(segments);
    }
    state.counters["audio_s"] = double(state.range(0));
}
// Threads: 1 as the program runs the detector, 4 as the library would.
BENCHMARK(BM_DetectorCall)
    ->ArgsProduct({{1, 5, 10, 30}, {1, 4}})
    ->ArgNames({"seconds", "threads"})
    ->Unit(benchmark::kMillisecond);

// Swallows the library's log so that it does not mix with the result table; main installs it
// before a model is opened.
void quietWhisper(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    whisper_log_set(quietWhisper, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
