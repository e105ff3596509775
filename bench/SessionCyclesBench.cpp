// Memory across many sessions: start, record speech for a few seconds, stop,
// over and over, with the live captures on a private PulseAudio daemon, the
// real detector and the remote engine against a loopback transcription
// server. After every cycle it notes the resident set and the heap the
// allocator hands out (in use, and held but free), so that what a session
// leaves behind shows apart from memory the allocator keeps for later.
//
//   quillmere_bench_session_cycles [--cycles=N] [--trim]
//
// --trim gives free heap back to the system after every stop: run it
// with and without to see what the allocator alone holds (the program
// itself does so a moment after a session's workers have ended). The last
// row drops the recogniser that a stopped session keeps for the next start,
// to show how much of what remains is that engine.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/BackendSettings.h"
#include "app/LiveCaptureBackend.h"
#include "app/LiveRecognizerFactory.h"
#include "platform/BundleResources.h"
#include "support/LoopbackServer.h"
#include "support/PulseTestDaemon.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <whisper.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double mebibytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// The resident set, from /proc (bytes).
double residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
        }
    }
    return 0;
}

int threadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) {
            return line.mid(8).trimmed().toInt();
        }
    }
    return 0;
}

struct Sample {
    double rss = 0;
    double inUse = 0;    // handed out by malloc, mmapped blocks included
    double heldFree = 0; // kept by malloc, free
    int threads = 0;
};

Sample sample() {
    const struct mallinfo2 info = mallinfo2();
    return {.rss = residentBytes(),
            .inUse = double(info.uordblks + info.hblkhd),
            .heldFree = double(info.fordblks),
            .threads = threadCount()};
}

void runEvents(Clock::duration duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

void quietWhisper(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    int cycles = 14;
    bool trim = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cycles=", 9) == 0) {
            cycles = std::atoi(argv[i] + 9);
        } else if (std::strcmp(argv[i], "--trim") == 0) {
            trim = true;
        }
    }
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
    daemon.loadModule(QStringLiteral("module-remap-source"),
                      {QStringLiteral("source_name=bench_mic"),
                       QStringLiteral("master=bench_feed.monitor"),
                       QStringLiteral("source_properties=device.description=BenchMic")});

    // A recogniser that answers every upload at once.
    LoopbackServer recogniser;
    std::atomic<int> uploads = 0;
    recogniser.server.Post(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        const int n = ++uploads;
        res.set_content("{\"text\":\"piece " + std::to_string(n) + " of the cycle\"}",
                        "application/json");
    });
    if (!recogniser.start()) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }

    const auto sentence =
        Speech::say(QStringLiteral("This is a sentence for the detector to find."));
    if (!sentence || !QFile::exists(TestPaths::vadModel())) {
        std::fprintf(stderr, "speech synthesis or the detector model is missing\n");
        return 1;
    }
    std::vector<float> track;
    for (int i = 0; i < 3; ++i) {
        Speech::append(track, *sentence);
        Speech::append(track, Speech::silence(0.8));
    }

    AppHarness harness;
    AppState& state = harness.make([&](AppEnvironment& env) {
        env.captures = std::make_shared<LiveCaptureBackend>();
        env.recognizers = std::make_shared<LiveRecognizerFactory>();
        env.resourcesDir = BundleResources::resourcesDir();
        env.now = [] { return QDateTime::currentDateTime(); };
    });
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    state.backends()->assignRemoteASRURL(recogniser.url(QStringLiteral("/v1")).toString(),
                                         AppStateTestAccess::key());
    state.session()->assignSource(AudioSource::systemAndMic(QStringLiteral("bench_mic")),
                       AppStateTestAccess::key());

    std::printf("cycle  rss_MiB  heap_in_use_MiB  heap_free_held_MiB  threads  lines\n");
    const auto print = [&](const char* label, const Sample& s) {
        std::printf("%5s  %7.1f  %15.1f  %18.1f  %7d  %5d\n", label, mebibytes(s.rss),
                    mebibytes(s.inUse), mebibytes(s.heldFree), s.threads,
                    state.session()->transcript().count());
        std::fflush(stdout);
    };
    runEvents(500ms);
    const Sample first = sample();
    print("0", first);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QFuture<void> started = state.start();
        while (!started.isFinished()) {
            runEvents(10ms);
        }
        if (state.session()->phase() != AppState::Phase::Running) {
            std::fprintf(stderr, "the session did not start: %s\n",
                         qPrintable(state.session()->phaseMessage()));
            return 1;
        }
        std::jthread peer([&] { daemon.play(PulseTestDaemon::defaultSink, track); });
        std::jthread self([&] { daemon.play(QStringLiteral("bench_feed"), track); });
        runEvents(std::chrono::milliseconds(int(double(track.size()) / Speech::sampleRate * 1000)) +
                  1500ms);
        peer.join();
        self.join();
        state.stop();
        runEvents(1500ms);
        if (trim) {
            malloc_trim(0);
        }
        print(std::to_string(cycle).c_str(), sample());
    }
    // What is left once every worker has had time to end.
    runEvents(35s);
    const Sample settled = sample();
    print("idle", settled);
    malloc_trim(0);
    const Sample trimmed = sample();
    print("trim", trimmed);
    AppStateTestAccess::setEngine(state, nullptr);
    runEvents(2s);
    malloc_trim(0);
    const Sample bare = sample();
    print("bare", bare);
    std::printf("growth: rss %+.1f MiB, heap in use %+.1f MiB, rss after trim %+.1f MiB, "
                "without the kept engine %+.1f MiB, uploads %d\n",
                mebibytes(settled.rss - first.rss), mebibytes(settled.inUse - first.inUse),
                mebibytes(trimmed.rss - first.rss), mebibytes(bare.rss - first.rss),
                uploads.load());
    return 0;
}
