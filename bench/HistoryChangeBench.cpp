// The history when its folder changed behind the program's back, and while
// its search indexes still fill. Targets on two cores (taskset -c 0,1), at
// 10,000 sessions:
// - after a change of the files' change time alone (chmod, as the program
//   itself does to files others could read) or a hard-link copy of the
//   folder (cp -al, as snapshot backups make), the list is complete within
//   twice its warm time, and no file's text is indexed again;
// - while the indexes fill (a first launch), every key typed shows what the
//   indexes answer within 100 ms (median), and each query's complete
//   answer arrives before the fill ends; once filled, the same queries list
//   the same sessions;
// - the index takes no more room than the session files (BM_SearchKeys).
#include "HistoryBenchSupport.h"

#include "app/HistoryWorker.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <sys/stat.h>

using namespace HistoryBench;

namespace {

// What `chmod o-rwx` after `chmod 644` leaves: the same files, new change times.
void changePermissions() {
    const QString folder = SessionStore::sessionsFolder();
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        ::chmod(path.constData(), 0644);
        ::chmod(path.constData(), 0600);
    }
}

// The folder replaced by a hard-link copy of itself: the same inodes, whose
// change times the linking moved.
bool copyWithHardLinks() {
    const QString folder = SessionStore::sessionsFolder();
    const QString copy = folder + QStringLiteral(".copy");
    QDir(copy).removeRecursively();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), folder, copy}) != 0) {
        return false;
    }
    return QDir(folder).removeRecursively() && QDir().rename(copy, folder);
}

// Each key of the table typed into the browser while the indexes fill: the
// time until the indexes' answer shows; after each query's last key, the
// time until its complete answer shows (the sessions not indexed yet looked
// through: the figure to watch, which grows with how many wait), and
// whether the fill was still under way then. Once filled, the same queries
// again, for their rows.
void BM_SearchDuringFill(benchmark::State& bench) {
    for (auto _ : bench) {
        removeIndex();
        auto state = std::make_unique<AppState>(benchEnvironment());
        if (!runUntil([&] { return listComplete(*state); })) {
            bench.SkipWithError("the history list is incomplete");
            return;
        }
        PanelWindow panel(engine(), *state);
        panel.showHistory();
        bench.counters["unindexed_at_start"] = state->history()->unindexed();
        const auto answered = [&] { return !panel.filter()->property("answering").toBool(); };
        std::vector<double> everyKey;
        std::vector<double> completes;
        int completeAfterFill = 0;
        std::vector<std::pair<std::string, int>> rowsDuring;
        for (const Query& query : searchQueries()) {
            panel.setQuery(QString());
            panel.frame();
            for (qsizetype length = 1; length <= query.text.size(); ++length) {
                QElapsedTimer clock;
                clock.start();
                panel.setQuery(query.text.left(length));
                if (!runUntil(answered, 60000)) {
                    bench.SkipWithError("the indexes did not answer");
                    return;
                }
                everyKey.push_back(double(clock.nsecsElapsed()) / 1e6);
                panel.frame();
            }
            QElapsedTimer clock;
            clock.start();
            if (!runUntil([&] { return panel.searchSettled(); }, 600000)) {
                bench.SkipWithError("a search did not end");
                return;
            }
            completes.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!state->history()->worker().indexing()) {
                ++completeAfterFill;
            }
            rowsDuring.emplace_back(query.name, panel.listedRows());
        }
        std::sort(everyKey.begin(), everyKey.end());
        bench.counters["key_median_ms"] = everyKey[everyKey.size() / 2];
        bench.counters["key_worst_ms"] = everyKey.back();
        std::sort(completes.begin(), completes.end());
        bench.counters["complete_after_last_key_median_ms"] = completes[completes.size() / 2];
        bench.counters["complete_after_last_key_max_ms"] = completes.back();
        bench.counters["complete_after_fill"] = completeAfterFill;
        bench.counters["unindexed_at_end"] = state->history()->unindexed();

        if (!runUntil([&] { return listedAndIndexed(*state); }, 3600000)) {
            bench.SkipWithError("the search indexes were not filled");
            return;
        }
        int differing = 0;
        for (std::size_t i = 0; i < searchQueries().size(); ++i) {
            panel.setQuery(QString());
            panel.frame();
            panel.setQuery(searchQueries()[i].text);
            runUntil([&] { return panel.searchSettled(); }, 60000);
            differing += panel.listedRows() != rowsDuring[i].second ? 1 : 0;
            bench.counters[rowsDuring[i].first + "_rows"] = rowsDuring[i].second;
        }
        bench.counters["queries_differing_after_fill"] = differing;
        panel.setQuery(QString());
        panel.closeHistory();
    }
}
BENCHMARK(BM_SearchDuringFill)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A warm launch, then a launch after the stamps changed (0: permissions,
// 1: a hard-link copy of the folder): the complete list of each, what the
// second read and indexed again, and when it had compared every file.
void BM_StampsChanged(benchmark::State& bench) {
    const bool copy = bench.range(0) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        if (!warmLaunch(bench)) {
            return;
        }
        if (copy ? !copyWithHardLinks() : (changePermissions(), false)) {
            bench.SkipWithError("cannot copy the sessions folder");
            return;
        }
        bench.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto state = launchUntilListed(bench);
        if (!state || !settle(bench, *state, clock, 600000)) {
            return;
        }
        state.reset();
    }
}
BENCHMARK(BM_StampsChanged)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"hardlink_copy"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
