// What recording costs beside `parec` recording the same stream: a private
// PulseAudio daemon with a null sink, silence or speech played into it, the
// live system-audio capture and a transcription pipeline on the real
// detector with the remote engine against a loopback server, and `parec` on
// the same monitor, all in one run. Reports the CPU time of this process and
// of parec as a share of one core, and their context switches per second
// (each a wake-up, near enough). The loopback server runs in this process
// and is counted with it.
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

#include <atomic>
#include <chrono>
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

// state.range(0): 0 plays digital silence, 1 speech; state.range(1): seconds measured.
void BM_RecordingCpu(benchmark::State& state) {
    const bool speech = state.range(0) == 1;
    const double seconds = double(state.range(1));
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
        auto ring = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
        std::atomic<int> texts = 0;
        TranscriptionPipeline pipeline(
            ring, *engine,
            {.onText = [&](const TranscriptionPipeline::FinalText&) { ++texts; },
             .onInterim = [](const QString&) {}});
        SystemAudioCapture capture(ring);
        if (!capture.start()) {
            state.SkipWithError("capture did not start");
            return;
        }
        pipeline.start();

        QProcess parec;
        parec.setStandardOutputFile(QProcess::nullDevice());
        parec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + capture.sourceName()});
        if (!parec.waitForStarted()) {
            state.SkipWithError("parec did not start");
            return;
        }
        auto player = soundServer->startPlaying(PulseTestDaemon::defaultSink, track);
        if (!player) {
            state.SkipWithError("paplay did not start");
            return;
        }
        std::this_thread::sleep_for(1s); // let both settle

        const int callsBefore = detectorCalls();
        const double detectorBefore = threadCpuSeconds("quillmere.vad");
        const Usage selfBefore = usageOf(0);
        const Usage parecBefore = usageOf(parec.processId());
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const Usage selfAfter = usageOf(0);
        const Usage parecAfter = usageOf(parec.processId());
        const int calls = detectorCalls() - callsBefore;
        const double detector = threadCpuSeconds("quillmere.vad") - detectorBefore;

        pipeline.stop();
        (void)capture.stop();
        parec.kill();
        parec.waitForFinished();
        player->kill();
        player->waitForFinished();

        state.counters["cpu_pct"] = 100.0 * (selfAfter.cpuSeconds - selfBefore.cpuSeconds) / wall;
        state.counters["parec_cpu_pct"] =
            100.0 * (parecAfter.cpuSeconds - parecBefore.cpuSeconds) / wall;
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
    ->Args({0, 20})
    ->Args({1, 20})
    ->ArgNames({"speech", "seconds"})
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
