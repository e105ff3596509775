// A history that grew for years: 1,000, 10,000 or 30,000 saved sessions of
// 200 lines each (about 40 kB of JSON per file), in the real panel on the
// offscreen platform. Targets on two cores (taskset -c 0,1):
// - cold start (nothing kept beside the sessions): the list shows its first
//   rows within 1 s at 10,000 and completes in the background;
// - warm start: the complete list within 0.6 s at 10,000;
// - building the panel (what the tray popup does when first opened) within
//   300 ms;
// - every key typed into the history search (the table of queries below,
//   1 to 6 characters, Chinese and ASCII, common and rare) shows its
//   matches within 50 ms at 10,000 sessions and 150 ms at 30,000, and the
//   index beside the sessions takes no more room than they do;
// - idle PSS of the real program in the tray (HistoryIdleBench.cpp).
//
//   quillmere_bench_history [--sessions=10000] [benchmark flags]
//
// The sessions are written once into /tmp/quillmere-history-bench-<count>
// (or $QUILLMERE_BENCH_HISTORY_DIR) and reused by later runs. BM_Scenario
// runs first, so its resident figures are those of a fresh process.
#include "HistoryBenchSupport.h"

#include "app/HistoryWorker.h"
#include "data/AtomicFile.h"
#include "data/CredentialVault.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "platform/InMemorySecretStore.h"
#include "ui/components/Appearance.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>

using namespace HistoryBench;

namespace {

// One user's afternoon, once: launch, wait for the list, open the browser
// five times; with the resident set at each step.
void BM_Scenario(benchmark::State& bench) {
    for (auto _ : bench) {
        const double residentAtStart = residentMiB();
        QElapsedTimer clock;
        clock.start();
        auto state = std::make_unique<AppState>(benchEnvironment());
        bench.counters["constructor_ms"] = double(clock.nsecsElapsed()) / 1e6;
        if (!runUntil([&] { return listComplete(*state); })) {
            bench.SkipWithError("the history list is incomplete");
            return;
        }
        bench.counters["list_ms"] = double(clock.nsecsElapsed()) / 1e6;
        bench.counters["rss_start_MiB"] = residentAtStart;
        bench.counters["rss_listed_MiB"] = residentMiB();

        // What the tray popup costs when it is first opened: the panel built
        // and drawn once.
        clock.restart();
        PanelWindow panel(engine(), *state);
        bench.counters["panel_build_ms"] = double(clock.nsecsElapsed()) / 1e6;
        double slowestOpen = 0;
        for (int i = 0; i < 5; ++i) {
            clock.restart();
            panel.openHistory();
            runUntil(
                [&] { return panel.historyShown() && state->history()->loaded().isFinished(); });
            panel.frame();
            const double openMs = double(clock.nsecsElapsed()) / 1e6;
            if (i == 0) {
                bench.counters["first_browser_open_ms"] = openMs;
            } else {
                slowestOpen = std::max(slowestOpen, openMs);
            }
            runUntil([] { return false; }, 300);
            panel.closeHistory();
            panel.frame();
        }
        bench.counters["reopen_max_ms"] = slowestOpen;
        bench.counters["rss_after_5_opens_MiB"] = residentMiB();
    }
}
BENCHMARK(BM_Scenario)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Launch again and again. `cold` removes whatever the program keeps beside
// the sessions to list them quickly, as on a first launch. The first rows
// and the complete list are counters.
void BM_Startup(benchmark::State& bench) {
    const bool cold = bench.range(0) != 0;
    double firstRows = 0;
    double listed = 0;
    double indexed = 0;
    for (auto _ : bench) {
        if (cold) {
            bench.PauseTiming();
            for (const QString& name : QDir(DataFolder::path()).entryList(QDir::Files)) {
                if (name.startsWith(QLatin1String("history-index"))) {
                    QFile::remove(DataFolder::filePath(name));
                }
            }
            bench.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        auto state = std::make_unique<AppState>(benchEnvironment());
        benchmark::DoNotOptimize(state.get());
        bench.PauseTiming();
        if (!runUntil([&] { return state->history()->model()->rowCount() > 0; })) {
            bench.SkipWithError("the history list stays empty");
        }
        firstRows = std::max(firstRows, double(clock.nsecsElapsed()) / 1e6);
        if (!runUntil([&] { return listComplete(*state); })) {
            bench.SkipWithError("the history list is incomplete");
        }
        listed = std::max(listed, double(clock.nsecsElapsed()) / 1e6);
        // The search indexes fill after the list, in the background.
        if (!runUntil([&] { return !state->history()->worker().indexing(); }, 1800000)) {
            bench.SkipWithError("the search indexes were not filled");
        }
        indexed = std::max(indexed, double(clock.nsecsElapsed()) / 1e6);
        state.reset();
        bench.ResumeTiming();
    }
    bench.counters["first_rows_max_ms"] = firstRows;
    bench.counters["list_max_ms"] = listed;
    bench.counters["indexed_max_ms"] = indexed;
}
BENCHMARK(BM_Startup)->Arg(0)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->Iterations(3);
// Once: filling the search indexes of thirty thousand sessions takes minutes.
BENCHMARK(BM_Startup)->Arg(1)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->Iterations(1);

// Each query of the table typed key by key into the browser's search field,
// three times over: the time from a key to its matches shown (the slowest of
// the three), and the rows listed then. The median and worst over every key
// are counters too.
void BM_SearchKeys(benchmark::State& bench) {
    for (auto _ : bench) {
        auto state = std::make_unique<AppState>(benchEnvironment());
        if (!runUntil(
                [&] { return listComplete(*state) && !state->history()->worker().indexing(); },
                1800000)) {
            bench.SkipWithError("the history is not listed and indexed");
            return;
        }
        PanelWindow panel(engine(), *state);
        panel.openHistory();
        runUntil([&] { return panel.historyShown() && state->history()->loaded().isFinished(); });
        panel.frame();
        std::vector<double> everyKey;
        for (const Query& query : searchQueries()) {
            std::vector<double> slowest(std::size_t(query.text.size()) + 1, 0);
            std::vector<int> rows(slowest.size(), 0);
            for (int round = 0; round < 3; ++round) {
                panel.setQuery(QString());
                runUntil([&] { return panel.searchSettled(); }, 60000);
                panel.frame();
                for (qsizetype length = 1; length <= query.text.size(); ++length) {
                    QElapsedTimer clock;
                    clock.start();
                    panel.setQuery(query.text.left(length));
                    if (!runUntil([&] { return panel.searchSettled(); }, 60000)) {
                        bench.SkipWithError("a search did not end");
                        return;
                    }
                    const double ms = double(clock.nsecsElapsed()) / 1e6;
                    slowest[std::size_t(length)] = std::max(slowest[std::size_t(length)], ms);
                    rows[std::size_t(length)] = panel.listedRows();
                    everyKey.push_back(ms);
                    panel.frame();
                }
            }
            for (const int length : {1, 2, 3, 6}) {
                if (length > query.text.size()) {
                    continue;
                }
                const std::string key = std::string(query.name) + "_" + std::to_string(length);
                bench.counters[key + "_ms"] = slowest[std::size_t(length)];
                bench.counters[key + "_rows"] = rows[std::size_t(length)];
            }
        }
        std::sort(everyKey.begin(), everyKey.end());
        bench.counters["key_median_ms"] = everyKey[everyKey.size() / 2];
        bench.counters["key_worst_ms"] = everyKey.back();
        panel.setQuery(QString());
        panel.closeHistory();
        // The index as the fill and its merge leave it, beside the sessions.
        const double index = sizeMiB(DataFolder::path(), QStringLiteral("history-index"));
        const double sessions = sizeMiB(SessionStore::sessionsFolder());
        bench.counters["index_MiB"] = index;
        bench.counters["sessions_MiB"] = sessions;
        bench.counters["index_to_sessions"] = index / sessions;
    }
}
BENCHMARK(BM_SearchKeys)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Where the sessions live: reused when a full set is already there.
bool prepareHistory() {
    QString root = qEnvironmentVariable("QUILLMERE_BENCH_HISTORY_DIR");
    if (root.isEmpty()) {
        root = QStringLiteral("/tmp/quillmere-history-bench-%1").arg(sessionCount);
    }
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = root + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(dir);
        qputenv(var, dir.toUtf8());
    }
    // Named after the corpus: one written by an older sampleSession() is
    // written again.
    const QString marker = DataFolder::filePath(QStringLiteral("bench-corpus-2"));
    if (QFile::exists(marker)) {
        return true;
    }
    const QString folder = SessionStore::sessionsFolder();
    QDir(folder).removeRecursively();
    removeIndex();
    QDir().mkpath(folder);
    std::fprintf(stderr, "writing %d sessions into %s\n", sessionCount, qPrintable(root));
    // Straight into the folder: saving through the store looks the folder
    // up for every session, which takes hours at thirty thousand.
    for (int i = 0; i < sessionCount; ++i) {
        const SavedSession session = sampleSession(i);
        const QString path = folder + QLatin1Char('/') + SessionStore::fileName(session);
        if (AtomicFile::write(path, session.encode(true))) {
            return false;
        }
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--sessions=")) {
            sessionCount = arg.mid(11).toInt();
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    // The real program that HistoryIdleBench starts draws on the desktop.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("QUILLMERE_BENCH_DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qputenv("QT_QUICK_BACKEND", QByteArray("software"));
    if (sessionCount <= 0 || !prepareHistory()) {
        std::fprintf(stderr, "cannot write the sessions\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    Appearance::instance().setOverride(Appearance::Scheme::Dark);
    CredentialVault::useSecretStore(std::make_shared<InMemorySecretStore>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
