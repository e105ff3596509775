// What recording costs beside `parec` recording the same stream: a private
// PulseAudio daemon with a null sink, silence or speech played into it, the
// live system-audio capture and a transcription pipeline on the real
// detector with the remote engine against a loopback server, and `parec` on
// the same monitor, all in one run; then the same with a microphone that
// hears the speakers, with and without its echo filter, and a parec on it.
// Reports the CPU time of this process and of parec as a share of one core,
// and their context switches per second (each a wake-up, near enough). The
// loopback server runs in this process and is counted with it.
#include "audio/AudioInputDevice.h"
#include "audio/MicrophoneCapture.h"
#include "audio/MicrophoneEchoFilter.h"
#include "audio/PCMRingBuffer.h"
#include "audio/RemoteASREngine.h"
#include "audio/SystemAudioCapture.h"
#include "audio/TranscriptionPipeline.h"
#include "data/DataFolder.h"
#include "support/LoopbackServer.h"
#include "support/PulseTestDaemon.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

PulseTestDaemon* soundServer = nullptr;

struct Usage {
    double cpuSeconds = 0;
    double switches = 0;
};

// utime + stime of the process and the context switches of all its threads.
Usage usageOf(qint64 pid) {
    const QString dir =
        pid == 0 ? QStringLiteral("/proc/self") : QStringLiteral("/proc/%1").arg(pid);
    Usage usage;
    QFile stat(dir + QStringLiteral("/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command name, which may hold spaces: state is 3rd.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13) {
            usage.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) /
                               double(sysconf(_SC_CLK_TCK));
        }
    }
    for (const QString& task :
         QDir(dir + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(dir + QStringLiteral("/task/") + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    return usage;
}

// CPU seconds of this process's threads named `name` (the detector's queue,
// the sound server's loop): where the time goes on a machine whose load
// makes the totals move.
double threadCpuSeconds(const QByteArray& name) {
    double seconds = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open || text.mid(open + 1, close - open - 1) != name) {
            continue;
        }
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 13) {
            seconds += double(fields[11].toLongLong() + fields[12].toLongLong()) /
                       double(sysconf(_SC_CLK_TCK));
        }
    }
    return seconds;
}

// The detector's calls so far: it logs one line each.
int detectorCalls() {
    QFile log(DataFolder::filePath(QStringLiteral("session.log")));
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(" vad: ")) : 0;
}

// An OpenAI-compatible transcription endpoint that answers at once.
class TranscriptionServer {
public:
    TranscriptionServer() {
        loopback_.server.Post("/v1/audio/transcriptions", [this](const httplib::Request&,
                                                                 httplib::Response& response) {
            response.set_content(R"({"text":"piece )" + std::to_string(++requests_) + R"("})",
                                 "application/json");
        });
    }
    bool start() { return loopback_.start(); }
    QString endpoint() const { return loopback_.url(QStringLiteral("/v1")).toString(); }
    int requests() const { return requests_; }

private:
    LoopbackServer loopback_;
    std::atomic<int> requests_ = 0;
};

// Sentences with pauses between them, repeated to `seconds`.
std::vector<float> speechTrack(double seconds) {
    static const char* const sentences[] = {
        "Good morning everyone, thanks for joining the call today.",
        "The release candidate passed all of the integration tests.",
        "We still need a decision on the database migration.",
        "Please send me your estimates by Thursday.",
    };
    std::vector<float> track;
    for (std::size_t i = 0; double(track.size()) < seconds * Speech::sampleRate; ++i) {
        const auto said = Speech::say(QString::fromUtf8(sentences[i % std::size(sentences)]));
        if (!said) {
            return {};
        }
        Speech::append(track, *said);
        Speech::append(track, Speech::silence(0.6 + 0.3 * double(i % 3)));
    }
    return track;
}

// A parec beside a capture, recording the same source.
struct Parec {
    explicit Parec(const QString& source) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("parec"), {QStringLiteral("--device=") + source});
    }
    ~Parec() {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

// state.range(0): 0 plays digital silence, 1 speech; state.range(1): seconds
// measured; state.range(2): the sources, 1 system audio, 2 the microphone as
// well (it hears the speakers, see main), 3 both with the microphone through
// its echo filter, as a session of both runs.
void BM_RecordingCpu(benchmark::State& state) {
    const bool speech = state.range(0) == 1;
    const double seconds = double(state.range(1));
    const int sources = int(state.range(2));
    for (auto _ : state) {
        const std::vector<float> track =
            speech ? speechTrack(seconds + 2) : Speech::silence(seconds + 2);
        if (track.empty()) {
            state.SkipWithError("speech synthesis missing");
            return;
        }
        TranscriptionServer server;
        if (!server.start()) {
            state.SkipWithError("no loopback port");
            return;
        }
        auto engine = RemoteASREngine::create(server.endpoint(), QStringLiteral("bench-key"),
                                              QStringLiteral("whisper-1"), TestPaths::vadModel());
        if (!engine) {
            state.SkipWithError("no engine");
            return;
        }
        std::atomic<int> texts = 0;
        const TranscriptionPipeline::Callbacks counting{
            .onText = [&](const TranscriptionPipeline::FinalText&) { ++texts; },
            .onInterim = [](const QString&) {}};
        auto ring = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
        TranscriptionPipeline pipeline(ring, *engine, counting);
        SystemAudioCapture capture(ring);
        if (!capture.start()) {
            state.SkipWithError("capture did not start");
            return;
        }
        pipeline.start();
        std::vector<std::unique_ptr<Parec>> parecs;
        parecs.push_back(std::make_unique<Parec>(capture.sourceName()));

        auto micRing = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
        std::unique_ptr<MicrophoneEchoFilter> filter;
        if (sources == 3) {
            filter = MicrophoneEchoFilter::create(ring, micRing).value();
        }
        std::optional<TranscriptionPipeline> micPipeline;
        std::optional<MicrophoneCapture> microphone;
        if (sources > 1) {
            const auto devices = listInputDevices();
            const auto mic = std::find_if(devices.begin(), devices.end(), [](const auto& d) {
                return d.uid == QStringLiteral("virtual_mic");
            });
            microphone.emplace(filter ? filter->input() : micRing);
            if (mic == devices.end() || !microphone->start(mic->id)) {
                state.SkipWithError("microphone did not start");
                return;
            }
            if (filter) {
                filter->start();
            }
            micPipeline.emplace(micRing, *engine, counting);
            micPipeline->start();
            parecs.push_back(std::make_unique<Parec>(mic->uid));
        }
        for (const auto& parec : parecs) {
            if (!parec->process.waitForStarted()) {
                state.SkipWithError("parec did not start");
                return;
            }
        }
        auto player = soundServer->startPlaying(PulseTestDaemon::defaultSink, track);
        if (!player) {
            state.SkipWithError("paplay did not start");
            return;
        }
        std::this_thread::sleep_for(1s); // let both settle

        const auto parecSeconds = [&] {
            double total = 0;
            for (const auto& parec : parecs) {
                total += usageOf(parec->process.processId()).cpuSeconds;
            }
            return total;
        };
        const int callsBefore = detectorCalls();
        const double detectorBefore = threadCpuSeconds("quillmere.vad");
        const double filterBefore = threadCpuSeconds("quillmere.aec");
        const Usage selfBefore = usageOf(0);
        const Usage parecBefore = usageOf(parecs.front()->process.processId());
        const double parecsBefore = parecSeconds();
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const Usage selfAfter = usageOf(0);
        const Usage parecAfter = usageOf(parecs.front()->process.processId());
        const double parecsAfter = parecSeconds();
        const int calls = detectorCalls() - callsBefore;
        const double detector = threadCpuSeconds("quillmere.vad") - detectorBefore;
        const double filtering = threadCpuSeconds("quillmere.aec") - filterBefore;

        pipeline.stop();
        (void)capture.stop();
        if (micPipeline) {
            micPipeline->stop();
            microphone->stop();
        }
        if (filter) {
            filter->stop();
        }
        parecs.clear();
        player->kill();
        player->waitForFinished();

        const double cpu = 100.0 * (selfAfter.cpuSeconds - selfBefore.cpuSeconds) / wall;
        state.counters["cpu_pct"] = cpu;
        state.counters["cpu_pct_per_source"] = cpu / (sources > 1 ? 2.0 : 1.0);
        state.counters["parec_cpu_pct"] = 100.0 * (parecsAfter - parecsBefore) / wall;
        state.counters["echo_filter_cpu_pct"] = 100.0 * filtering / wall;
        state.counters["switches_per_s"] = (selfAfter.switches - selfBefore.switches) / wall;
        state.counters["parec_switches_per_s"] =
            (parecAfter.switches - parecBefore.switches) / wall;
        state.counters["detections_per_s"] = double(calls) / wall;
        state.counters["detector_cpu_pct"] = 100.0 * detector / wall;
        state.counters["texts"] = texts.load();
        state.counters["requests"] = server.requests();
    }
}
BENCHMARK(BM_RecordingCpu)
    ->Args({0, 20, 1})
    ->Args({1, 20, 1})
    ->Args({1, 20, 2})
    ->Args({1, 20, 3})
    ->ArgNames({"speech", "seconds", "sources"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void quietWhisper(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    // The detector writes session-log lines: keep them out of the user's
    // data folder, but let them be written as in the program.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    DataFolder::ensureExists();
    whisper_log_set(quietWhisper, nullptr);
    PulseTestDaemon daemon;
    QString why;
    if (!daemon.start(&why)) {
        std::fprintf(stderr, "no PulseAudio daemon: %s\n", qPrintable(why));
        return 1;
    }
    soundServer = &daemon;
    // A microphone in the room: it hears the default output 60 ms late at
    // 0.35 times its level.
    const QStringList format{QStringLiteral("rate=16000"), QStringLiteral("channels=1")};
    const bool room =
        daemon.loadModule(QStringLiteral("module-null-sink"),
                          QStringList{QStringLiteral("sink_name=room")} + format) >= 0 &&
        daemon.loadModule(QStringLiteral("module-remap-source"),
                          QStringList{QStringLiteral("source_name=virtual_mic"),
                                      QStringLiteral("master=room.monitor")} +
                              format) >= 0 &&
        daemon.loadModule(
            QStringLiteral("module-loopback"),
            {QStringLiteral("source=") + PulseTestDaemon::defaultSink + QStringLiteral(".monitor"),
             QStringLiteral("sink=room"), QStringLiteral("latency_msec=60")}) >= 0 &&
        daemon.pactl(
            {QStringLiteral("set-sink-input-volume"), QStringLiteral("0"), QStringLiteral("0.35")});
    if (!room) {
        std::fprintf(stderr, "the room with a microphone could not be set up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
