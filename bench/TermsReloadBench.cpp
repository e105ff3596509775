// The 10-second reload of a 13 MB terms.txt, in main-thread CPU time (the
// time the windows could not answer). Targets: an unchanged list costs
// nothing; a changed one at most 50 ms. For comparison, what the reload did
// before on the main thread at every tick: read, parse and compare the whole
// file.
//
// The main thread's share of a changed list includes the state's taking in
// of the new lines (hotwords, re-applying the terms to the transcript, the
// log line); the bench reports the read and parse on the worker beside it.
#include "AppHarness.h"
#include "app/DomainSettings.h"
#include "data/DataFolder.h"
#include "data/UserTerms.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>

#include <ctime>

namespace {

constexpr int termCount = 300000;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// About 13 MB: one line per term, two misheard forms each. `edition` makes
// the last line differ, so two editions are two different lists.
QByteArray listText(int edition) {
    QByteArray text;
    text.reserve(14 << 20);
    for (int i = 0; i < termCount; ++i) {
        text += "Term" + QByteArray::number(i) + " <= misheard-a-" + QByteArray::number(i) +
                ", misheard-b-" + QByteArray::number(i) + "\n";
    }
    text += "Edition" + QByteArray::number(edition) + "\n";
    return text;
}

void writeList(const QByteArray& text) {
    QFile file(UserTerms::filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        qFatal("cannot write the term list");
    }
}

// Waits in the event loop (asleep, not polling) until the reload is done.
void wait(const QFuture<void>& future) {
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) {
        loop.exec();
    }
}

struct Fixture {
    Fixture() {
        DataFolder::ensureExists();
        writeList(listText(0));
        harness.make();
    }
    AppHarness harness;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ReloadUnchangedList(benchmark::State& state) {
    AppState& app = fixture().harness.state();
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        wait(app.domain()->reloadUserTerms());
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    state.counters["terms"] = double(app.domain()->userTerms().size());
}
BENCHMARK(BM_ReloadUnchangedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReloadChangedList(benchmark::State& state) {
    AppState& app = fixture().harness.state();
    const QByteArray editions[] = {listText(1), listText(2)};
    int edition = 0;
    double wall = 0;
    for (auto _ : state) {
        writeList(editions[edition++ % 2]);
        const auto began = std::chrono::steady_clock::now();
        const double start = threadCpuSeconds();
        wait(app.domain()->reloadUserTerms());
        state.SetIterationTime(threadCpuSeconds() - start);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReloadChangedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The reload as it was: all of this on the main thread, changed or not.
void BM_FormerReloadOnTheMainThread(benchmark::State& state) {
    AppState& app = fixture().harness.state();
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        const QStringList lines = UserTerms::load();
        benchmark::DoNotOptimize(lines == app.domain()->userTerms());
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_FormerReloadOnTheMainThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
