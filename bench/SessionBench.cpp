// A whole session at real time: speech played into a private PulseAudio
// daemon, recorded by the live captures, cut by the real detector, turned
// into text by a recogniser that costs nothing, and taken in by the
// application state. Reports the time from the end of each utterance (its
// last sample reaching the ring) to its line in the transcript model, the
// part of that the application state adds (from the recogniser's answer to
// the line), and the process's CPU time per second of audio.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "LiveSessionSupport.h"
#include "app/BackendSettings.h"
#include "app/LiveCaptureBackend.h"
#include "audio/PCMRingBuffer.h"
#include "audio/WhisperVAD.h"
#include "platform/BundleResources.h"
#include "support/PulseTestDaemon.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace LiveSessionBench;

namespace {

// The phrase is synthesised once, on first use, and kept for later runs. If synthesis fails the
// vector stays empty, which BM_SessionLatency checks for before it builds a session.
const std::vector<float>& sentence() {
    static const std::vector<float> speech =
        Speech::say(QStringLiteral("This is a sentence for the detector to find.")).value_or(std::vector<float>{});
    return speech;
}

// The real detector; every recognition answers at once with a text of its
// own (unlike every other, so no line reads as an echo) and notes when.
class ZeroCostEngine final : public ASREngine {
public:
    ZeroCostEngine() : vad_(WhisperVAD::open(TestPaths::vadModel())) {}
    // Must be checked before either detector method is called, since both dereference vad_ without
    // a test of their own.
    bool ready() const { return vad_ != nullptr; }
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        return vad_->detectSpeech(samples);
    }
    std::unique_ptr<SpeechStream> openSpeechStream() override { return vad_->openStream(); }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>, std::stop_token) override {
        // The atomic increment gives each call its own number even if two pipelines call at the
        // same moment.
        const int n = ++calls_;
        // The second part is an unsigned product that wraps at 2^32, written in base 36, so
        // neighbouring texts share little beyond the first word. For n = 2 the product 5308871538
        // wraps to 1013904242 before it is written out.
        const QString text = QStringLiteral("piece %1 %2").arg(n).arg(QString::number(0x9e3779b9u * unsigned(n), 36));
        std::scoped_lock lock(mutex_);
        // Noted before the answer is returned, so the time the application takes to make a line of
        // it is counted in full. The text serves as the key by which the benchmark finds this
        // moment again.
        answeredAt_[text] = Clock::now();
        return std::vector<ASRSegment>{{text, 0.0f, {}}};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    std::optional<Clock::time_point> answeredAt(const QString& text) {
        std::scoped_lock lock(mutex_);
        const auto found = answeredAt_.find(text);
        return found == answeredAt_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::unique_ptr<WhisperVAD> vad_;
    std::atomic<int> calls_ = 0;
    std::mutex mutex_;
    std::map<QString, Clock::time_point> answeredAt_;
};

// Both routes hand out the one shared engine, so the benchmark can ask the same object later when
// it answered each text.
class ZeroCostRecognizers final : public RecognizerFactory {
public:
    std::shared_ptr<ZeroCostEngine> engine = std::make_shared<ZeroCostEngine>();
    Result makeRemote(const QString&, const QString&, const QString&, const QString&) override { return engine; }
    Result loadLocal(const QString&, const QString&, const QString&) override { return engine; }
};

// User plus system time of the whole process so far. RUSAGE_SELF covers all its threads, the
// players' included, but not child processes. Only the difference between two calls is of use.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

// state.range(0): 1 for system audio alone, 2 for system audio and the
// microphone together.
void BM_SessionLatency(benchmark::State& state) {
    const bool both = state.range(0) == 2;
    constexpr int utterances = 12;
    constexpr double pause = 1.5;
    for (auto _ : state) {
        auto recognizers = std::make_shared<ZeroCostRecognizers>();
        if (!recognizers->engine->ready() || sentence().empty()) {
            state.SkipWithError("detector model or speech synthesis missing");
            return;
        }
        AppHarness harness;
        AppState& app = harness.make([&](AppEnvironment& env) {
            env.captures = std::make_shared<LiveCaptureBackend>();
            env.recognizers = recognizers;
            env.resourcesDir = BundleResources::resourcesDir();
            env.now = [] { return QDateTime::currentDateTime(); };
        });
        // With the factory replaced above, choosing the remote backend yields the zero-cost
        // engine, so no server is needed.
        app.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        app.session()->assignSource(both ? AudioSource::systemAndMic(QStringLiteral("bench_mic"))
                              : AudioSource::system(),
                         AppStateTestAccess::key());

        std::map<QString, Clock::time_point> lineAt; // by text
        std::vector<std::pair<QString, QString>> lines; // speaker, text in order
        // Connected before the start, so that no early line is missed. Rows inserted together
        // share one arrival time.
        QObject::connect(app.session()->transcriptModel(), &QAbstractItemModel::rowsInserted, &app,
                         [&](const QModelIndex&, int first, int last) {
                             const auto now = Clock::now();
                             for (int row = first; row <= last; ++row) {
                                 const TranscriptLine& line = app.session()->transcript().at(row);
                                 lineAt[line.text] = now;
                                 // A speaker without a text is stored as an empty string, which is
                                 // what the run with system audio alone looks up below.
                                 lines.emplace_back(
                                     Speaker::textOf(line.speaker).value_or(QString()), line.text);
                             }
                         });

        const double cpuBefore = cpuSeconds();
        QFuture<void> started = app.start();
        // Waits by running events instead of blocking on the future, so that work queued to this
        // thread can go on meanwhile.
        while (!started.isFinished()) {
            runEvents(10ms);
        }
        if (app.session()->phase() != AppState::Phase::Running) {
            state.SkipWithError(("the session did not start: " + app.session()->phaseMessage().toStdString()).c_str());
            return;
        }
        runEvents(300ms);

        std::vector<float> track;
        for (int i = 0; i < utterances; ++i) {
            Speech::append(track, sentence());
            Speech::append(track, Speech::silence(pause));
        }
        // The watchers come after the start, because the rings belong to the running session's
        // workers, and before the players, so that the first utterance's end is seen.
        EndWatcher peerEnds(*app.workers().ring);
        std::optional<EndWatcher> selfEnds;
        if (both) {
            selfEnds.emplace(*app.workers().micRing);
        }
        // Playback has its own threads so that this one stays free to run events and time the
        // lines as they arrive. The threads use track by reference, so it must outlive them.
        std::vector<std::jthread> players;
        players.emplace_back([&] { LiveSessionBench::soundServer->play(PulseTestDaemon::defaultSink, track); });
        if (both) {
            // 0.8 s behind, so that the two sides' steps do not align.
            players.emplace_back([&] {
                std::this_thread::sleep_for(800ms);
                LiveSessionBench::soundServer->play(QStringLiteral("bench_feed"), track);
            });
        }
        const double audioSeconds = double(track.size()) / Speech::sampleRate;
        // The extra 3 s cover the second player's 0.8 s lag and the last cut. If the sentence
        // lasted 2.5 s, the track would be 12 × (2.5 + 1.5) = 48 s and the wait 51 s.
        runEvents(std::chrono::milliseconds(int(audioSeconds * 1000)) + 3s);
        // Destroying the jthreads joins them, so both tracks have been played out before the
        // session is stopped.
        players.clear();
        app.stop();
        // Lets events still queued after the stop be handled before the lines and the CPU time are
        // read.
        runEvents(200ms);
        const double cpu = cpuSeconds() - cpuBefore;

        std::vector<double> latencies;
        std::vector<double> added;
        // Pairs one speaker's lines with that side's utterance ends purely by order: first with
        // first, second with second. A lost or split line shifts all later pairs, so the latencies
        // mean something only when delivered, ends and expected agree. Lines beyond the last end
        // are counted but give no latency.
        const auto account = [&](const QString& speaker, std::vector<Clock::time_point> ends, const std::string& tag) {
            int delivered = 0;
            std::size_t next = 0;
            for (const auto& [lineSpeaker, text] : lines) {
                if (lineSpeaker != speaker) {
                    continue;
                }
                ++delivered;
                const Clock::time_point at = lineAt[text];
                if (next < ends.size()) {
                    latencies.push_back(seconds(at - ends[next++]));
                }
                // Found only if the line's text is exactly what the engine returned; other lines
                // add nothing here. These figures are in milliseconds, the latencies in seconds.
                if (const auto answered = recognizers->engine->answeredAt(text)) {
                    added.push_back(seconds(at - *answered) * 1000.0);
                }
            }
            state.counters[tag + "delivered"] = delivered;
            state.counters[tag + "ends"] = double(ends.size());
        };
        account(both ? QStringLiteral("对方") : QString(), peerEnds.ends(), "peer_");
        if (both) {
            account(QStringLiteral("我"), selfEnds->ends(), "self_");
        }
        // Expected is per side, while the percentiles below pool both sides when two are recorded.
        state.counters["expected"] = utterances;
        state.counters["p50_s"] = percentile(latencies, 0.50);
        state.counters["p95_s"] = percentile(latencies, 0.95);
        state.counters["app_p50_ms"] = percentile(added, 0.50);
        state.counters["app_p95_ms"] = percentile(added, 0.95);
        state.counters["app_max_ms"] = percentile(added, 1.0);
        // Divided by the length of one track even when two are played. With a 48 s track, 6 s of
        // CPU time gives 0.125. Starting and stopping the session are included.
        state.counters["cpu_s_per_audio_s"] = cpu / audioSeconds;
    }
}
// One iteration is a whole session, and the counters are assigned, not summed, so a second would
// overwrite the first. Real time is reported because this thread's own CPU time says little about
// a session's length.
BENCHMARK(BM_SessionLatency)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"sources"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void quietWhisper(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    whisper_log_set(quietWhisper, nullptr);
    PulseTestDaemon daemon;
    QString why;
    if (!daemon.start(&why)) {
        std::fprintf(stderr, "no PulseAudio daemon: %s\n", qPrintable(why));
        return 1;
    }
    // A virtual microphone: whatever is played into bench_feed.
    daemon.loadModule(QStringLiteral("module-null-sink"), {QStringLiteral("sink_name=bench_feed")});
    // Loaded after the sink, whose monitor it names as its master.
    daemon.loadModule(QStringLiteral("module-remap-source"),
                      {QStringLiteral("source_name=bench_mic"), QStringLiteral("master=bench_feed.monitor"),
                       QStringLiteral("source_properties=device.description=BenchMic")});
    // The players reach the daemon through this pointer, so it is set before the benchmarks run;
    // the daemon lives until main returns.
    LiveSessionBench::soundServer = &daemon;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
