// A saved session whose one line is megabytes of one word, opened from the
// history browser: the time from the click on its row to the line shown,
// its start laid out and the frame drawn. Such a session once held the
// panel for minutes (at 4 MB it never answered). Target on two cores
// (taskset -c 0,1): within 100 ms at 4 MB.
//
//   quillmere_bench_history --benchmark_filter=LongLine
#include "HistoryBenchSupport.h"

#include "data/SessionStore.h"

#include <QScopeGuard>
#include <QTemporaryDir>

using namespace HistoryBench;

namespace {

void BM_OpenALongLine(benchmark::State& bench) {
    // In a data folder of its own, beside the corpus of the other runs.
    QTemporaryDir folder;
    const QByteArray corpus = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", corpus); });

    const QString title = QStringLiteral("长句");
    SavedSession session{.id = QUuid::createUuid(),
                         .date = QDateTime::currentDateTime(),
                         .title = title,
                         .source = QStringLiteral("系统音频")};
    session.lines.append(
        {.text = QString(bench.range(0) * 1024 * 1024, QLatin1Char('a')), .date = session.date});
    if (!SessionStore::save(session)) {
        bench.SkipWithError("cannot save the session");
        return;
    }
    auto state = std::make_unique<AppState>(benchEnvironment());
    if (!runUntil([&] {
            return state->history()->loaded().isFinished() &&
                   state->history()->model()->rowCount() == 1;
        })) {
        bench.SkipWithError("the session is not listed");
        return;
    }
    PanelWindow panel(engine(), *state);
    for (auto _ : bench) {
        panel.openHistory();
        runUntil([&] { return panel.historyShown() && panel.listedRows() == 1; });
        panel.frame();

        QElapsedTimer clock;
        clock.start();
        if (!panel.openListedSession(title)) {
            bench.SkipWithError("the session's row is not shown");
            return;
        }
        if (!runUntil([&] {
                return state->session()->viewingHistory().has_value() &&
                       panel.shownLine() != nullptr;
            })) {
            bench.SkipWithError("the session did not open");
            return;
        }
        panel.frame();
        bench.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);

        state->closeHistory();
        panel.frame();
    }
}
BENCHMARK(BM_OpenALongLine)
    ->Arg(4)
    ->ArgNames({"MiB"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

} // namespace
