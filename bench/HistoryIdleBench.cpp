// The real program at rest in the tray, over the bench's history and over
// an empty one: its proportional set size (PSS) once it has settled. Needs a
// desktop with a tray, so run the history bench under the tests' private
// desktop:
//
//   tests/ui/x11/with-desktop.sh taskset -c 0,1 build/bin/quillmere_bench_history
//       --sessions=10000 --benchmark_filter=IdlePss
//
// Targets: at most 30 MiB with no history, 40 MiB with 10,000 sessions.
// PSS counts the pages of the shared libraries in part, by how many running
// processes map them, so on a machine where other Qt programs run it moves
// with them; its anonymous part (the heap, the script engine's heap) is the
// program's own and is reported on its own. QUILLMERE_BENCH_PROGRAM names
// another build of the program to measure.
#include "HistoryBenchSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// User and system CPU time of a process, in milliseconds; negative when it
// has gone.
double processCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double smapsMiB(qint64 pid, const QByteArray& field) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

// `root` holds the XDG folders the program reads. True once it has used
// under 1 % of a core for three seconds in a row (at least five seconds after
// it started), with its figures in the counters under `prefix`.
bool measureIdle(benchmark::State& bench, const QString& root, const std::string& prefix) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUILLMERE_BENCH_DISPLAY"));
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = root + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(dir);
        env.insert(QLatin1String(var), dir);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString path = qEnvironmentVariable("QUILLMERE_BENCH_PROGRAM");
    program.start(path.isEmpty() ? QStringLiteral(QUILLMERE_PROGRAM) : path, {});
    if (!program.waitForStarted()) {
        bench.SkipWithError("the program did not start");
        return false;
    }
    const qint64 pid = program.processId();
    QElapsedTimer clock;
    clock.start();
    std::vector<double> samples;
    bool settled = false;
    while (clock.elapsed() < 180000 && program.state() == QProcess::Running) {
        QThread::msleep(250);
        samples.push_back(processCpuMs(pid));
        const std::size_t window = 12; // three seconds
        if (clock.elapsed() >= 5000 && samples.size() > window &&
            samples.back() - samples[samples.size() - 1 - window] < 30) {
            settled = true;
            break;
        }
    }
    if (settled) {
        bench.counters[prefix + "_pss_MiB"] = smapsMiB(pid, "Pss");
        bench.counters[prefix + "_pss_anon_MiB"] = smapsMiB(pid, "Pss_Anon");
        bench.counters[prefix + "_rss_MiB"] = smapsMiB(pid, "Rss");
        bench.counters[prefix + "_settled_s"] = double(clock.elapsed()) / 1000.0;
        bench.counters[prefix + "_cpu_ms"] = samples.back();
    } else {
        bench.SkipWithError("the program did not settle");
    }
    program.terminate();
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished();
    }
    return settled;
}

void BM_IdlePss(benchmark::State& bench) {
    if (qEnvironmentVariableIsEmpty("QUILLMERE_BENCH_DISPLAY")) {
        bench.SkipWithError("no desktop: run under tests/ui/x11/with-desktop.sh");
        return;
    }
    for (auto _ : bench) {
        QTemporaryDir empty;
        if (!measureIdle(bench, empty.path(), "empty")) {
            return;
        }
        // The bench's own history, already listed once by the benchmarks
        // before (or by this launch, which then settles later).
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        measureIdle(bench, QFileInfo(dataHome).path(), "history");
    }
}
BENCHMARK(BM_IdlePss)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
