// The application state's two speed targets:
// - appending a line to the transcript costs the same at 20 lines as at the
//   20,000-line cap, where every append also drops the oldest line;
// - with 1,000 saved sessions in the history folder the constructor returns
//   in under 200 ms (the history list itself arrives from a worker);
// - a changed term list of 900 aliases re-applied to 20,000 lines costs the
//   main thread at most 50 ms (its CPU time is counted apart from the whole);
// - what the intake does with one new line against 50,000 aliases (the
//   replacements and the mention test) stays around a millisecond.
#include "AppStateTestAccess.h"
#include "BenchEnvironment.h"
#include "app/CompiledUserTerms.h"
#include "app/DomainSettings.h"
#include "app/HistoryController.h"
#include "data/CredentialVault.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "platform/InMemorySecretStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>

namespace {

constexpr int transcriptCap = 20000;
constexpr int sessionCount = 1000;
constexpr int linesPerSession = 120;
constexpr int termsPerSession = 10;

TranscriptLine sampleLine(int i) {
    TranscriptLine line;
    line.text =
        QStringLiteral("第 %1 句：我们把服务部署到 Kubernetes 集群上，再看一下延迟。").arg(i);
    line.date = QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(i);
    return line;
}

// One append at a steady fill level: the line goes in, the oldest goes out
// once the level is reached, as the intake does at its cap.
void BM_TranscriptAppend(benchmark::State& state) {
    const int level = int(state.range(0));
    TranscriptModel model;
    for (int i = 0; i < level; ++i) {
        model.append(sampleLine(i));
    }
    int next = level;
    for (auto _ : state) {
        model.append(sampleLine(next++));
        model.keepNewest(level);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = model.count();
}
BENCHMARK(BM_TranscriptAppend)
    ->Arg(20)
    ->Arg(2000)
    ->Arg(transcriptCap)
    ->Unit(benchmark::kMicrosecond);

// 20,000 appends from empty, then 20,000 more against the cap: the two
// halves should take about the same time.
void BM_TranscriptFillThenRoll(benchmark::State& state) {
    const bool rolling = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        TranscriptModel model;
        if (rolling) {
            for (int i = 0; i < transcriptCap; ++i) {
                model.append(sampleLine(i));
            }
        }
        state.ResumeTiming();
        for (int i = 0; i < transcriptCap; ++i) {
            model.append(sampleLine(transcriptCap + i));
            model.keepNewest(transcriptCap);
        }
        benchmark::DoNotOptimize(model.count());
    }
    state.SetItemsProcessed(state.iterations() * transcriptCap);
}
BENCHMARK(BM_TranscriptFillThenRoll)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"at_cap"})
    ->Unit(benchmark::kMillisecond);

SavedSession sampleSession(int index) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(index) * 3600);
    session.language = QStringLiteral("zh");
    session.source = QStringLiteral("系统音频");
    for (int i = 0; i < linesPerSession; ++i) {
        const TranscriptLine line = sampleLine(i);
        session.lines.append({.text = line.text, .date = session.date.addSecs(i * 4)});
    }
    for (int i = 0; i < termsPerSession; ++i) {
        session.terms.append(
            {.term = QStringLiteral("Term%1").arg(i),
             .expansion = QStringLiteral("Expansion %1").arg(i),
             .explanation = QStringLiteral("一句中文解释，说明这个术语在会议里的意思。")});
    }
    return session;
}

// Time until the constructor returns; the history list's arrival is reported
// as a counter (ms), and the same list read on the calling thread as another.
void BM_StartupWithThousandSessions(benchmark::State& state) {
    double listedMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<AppState>(benchEnvironment());
        benchmark::DoNotOptimize(app.get());
        state.PauseTiming();
        const QFuture<void> loaded = app->history()->loaded();
        while (!loaded.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        listedMs = double(clock.nsecsElapsed()) / 1e6;
        if (app->history()->sessions().size() != sessionCount) {
            state.SkipWithError("the history list is incomplete");
        }
        app.reset();
        state.ResumeTiming();
    }
    state.counters["history_listed_ms"] = listedMs;
}
// Each run also waits for the whole list (seconds), so the runs are few.
BENCHMARK(BM_StartupWithThousandSessions)->Unit(benchmark::kMillisecond)->Iterations(5);

// Three misheard forms per term, English and Chinese.
QStringList termList(int aliases) {
    QStringList lines;
    for (int term = 0; term * 3 < aliases; ++term) {
        lines.append(QStringLiteral("Product%1 <= product %1, prod uct%1, 产品%1号").arg(term));
    }
    return lines;
}

double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Every line names an alias, so every line is rewritten and put in place.
void BM_ReapplyTermsAtTheCap(benchmark::State& state) {
    const QStringList terms = termList(900);
    auto app = std::make_unique<AppState>(benchEnvironment());
    QList<TranscriptLine> lines;
    for (int i = 0; i < transcriptCap; ++i) {
        TranscriptLine line = sampleLine(i);
        line.text += QStringLiteral(" prod uct%1 又说了一遍").arg(i % 300);
        lines.append(line);
    }
    double mainMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app->session()->transcript().setLines(lines);
        // The state's own copy, as a live transcript is.
        app->session()->transcript().replace(0, sampleLine(0));
        app->session()->transcript().replace(0, lines.at(0));
        app->domain()->assignUserTerms({}, AppStateTestAccess::key());
        state.ResumeTiming();
        const double cpuBefore = threadCPUms();
        app->domain()->adoptUserTerms(terms);
        const QFuture<void> done = app->reapplyUserTerms(terms);
        // Sleeps until the worker posts back: only the main thread's own
        // work counts.
        while (!done.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        mainMs += threadCPUms() - cpuBefore;
    }
    if (!app->session()->transcript().at(0).text.contains(QStringLiteral("Product0"))) {
        state.SkipWithError("the lines were not rewritten");
    }
    state.counters["main_thread_ms"] = mainMs / double(state.iterations());
}
BENCHMARK(BM_ReapplyTermsAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a change of the list costs once: on the main thread for a short list,
// on the term worker for a long one.
void BM_CompileTermList(benchmark::State& state) {
    const QStringList terms = termList(int(state.range(0)));
    for (auto _ : state) {
        const CompiledUserTerms compiled(terms);
        benchmark::DoNotOptimize(&compiled);
    }
}
BENCHMARK(BM_CompileTermList)->Arg(900)->Arg(50000)->Unit(benchmark::kMillisecond);
// 900,000 aliases make a terms.txt of about 13 MB, near the 16 MiB limit.
BENCHMARK(BM_CompileTermList)->Arg(900000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The slowest kind of line: nothing in it is near any term, so every term
// of a like length is looked at.
void BM_IntakeChecksOneLine(benchmark::State& state) {
    const CompiledUserTerms terms(termList(int(state.range(0))));
    TranscriptLine line;
    line.uncertainWords = {QStringLiteral("tomorrow")};
    for (auto _ : state) {
        line.text = terms.applyCorrections(QStringLiteral("今天的会议先到这里吧 see you tomorrow"));
        benchmark::DoNotOptimize(terms.isMentionedIn(line));
    }
}
BENCHMARK(BM_IntakeChecksOneLine)->Arg(900)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_LoadAllThousandSessions(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(SessionStore::loadAll().size());
    }
}
BENCHMARK(BM_LoadAllThousandSessions)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        qputenv(var, (home.path() + QLatin1Char('/') + QLatin1String(var)).toUtf8());
    }
    QCoreApplication app(argc, argv);
    CredentialVault::useSecretStore(std::make_shared<InMemorySecretStore>());
    for (int i = 0; i < sessionCount; ++i) {
        if (!SessionStore::save(sampleSession(i))) {
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
