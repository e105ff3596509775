// The application state's two speed targets:
// - appending a line to the transcript costs the same at 20 lines as at the
//   20,000-line cap, where every append also drops the oldest line;
// - with 1,000 saved sessions in the history folder the constructor returns
//   in under 200 ms (the history list itself arrives from a worker).
#include "app/AppState.h"
#include "data/CredentialVault.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "platform/InMemorySecretStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

constexpr int transcriptCap = 20000;
constexpr int sessionCount = 1000;
constexpr int linesPerSession = 120;
constexpr int termsPerSession = 10;

TranscriptLine sampleLine(int i) {
    TranscriptLine line;
    line.text = QStringLiteral("第 %1 句：我们把服务部署到 Kubernetes 集群上，再看一下延迟。").arg(i);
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
BENCHMARK(BM_TranscriptAppend)->Arg(20)->Arg(2000)->Arg(transcriptCap)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_TranscriptFillThenRoll)->Arg(0)->Arg(1)->ArgNames({"at_cap"})->Unit(benchmark::kMillisecond);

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
        session.terms.append({.term = QStringLiteral("Term%1").arg(i),
                              .expansion = QStringLiteral("Expansion %1").arg(i),
                              .explanation = QStringLiteral("一句中文解释，说明这个术语在会议里的意思。")});
    }
    return session;
}

AppEnvironment benchEnvironment() {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.startBackgroundWork = false;
    return env;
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
        const QFuture<void> loaded = app->historyLoaded();
        while (!loaded.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        listedMs = double(clock.nsecsElapsed()) / 1e6;
        if (app->historySessions().size() != sessionCount) {
            state.SkipWithError("the history list is incomplete");
        }
        app.reset();
        state.ResumeTiming();
    }
    state.counters["history_listed_ms"] = listedMs;
}
// Each run also waits for the whole list (seconds), so the runs are few.
BENCHMARK(BM_StartupWithThousandSessions)->Unit(benchmark::kMillisecond)->Iterations(5);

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
