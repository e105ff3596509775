// The history when its index must change more than its rows: its full-text
// tables made again once they hold much text of sessions rewritten or gone,
// and an index of the first schema brought up to date. Targets on two cores
// (taskset -c 0,1), at 10,000 sessions:
// - the launch that makes the full-text tables again has the list complete
//   within twice its warm time, reading no unchanged file for it; searches
//   while they fill list what they list once filled;
// - right after the launch that brings an index of the first schema up to
//   date, every query holding a line feed, NUL or U+FFFD lists every
//   session that holds it.
#include "HistoryBenchSupport.h"

#include "app/HistoryWorker.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryIndex.h"

#include <algorithm>

using namespace HistoryBench;

namespace {

// Each query typed whole: the slowest complete answer, and the rows each
// lists.
std::vector<int> searchEach(PanelWindow& panel, const std::vector<QString>& queries,
                            double* slowestMs) {
    std::vector<int> rows;
    for (const QString& query : queries) {
        panel.setQuery(QString());
        panel.frame();
        QElapsedTimer clock;
        clock.start();
        panel.setQuery(query);
        runUntil([&] { return panel.searchSettled(); }, 600000);
        if (slowestMs) {
            *slowestMs = std::max(*slowestMs, double(clock.nsecsElapsed()) / 1e6);
        }
        rows.push_back(panel.listedRows());
    }
    panel.setQuery(QString());
    return rows;
}

// The queries of the table, each typed whole.
std::vector<int> searchEveryQuery(PanelWindow& panel, double* slowestMs) {
    std::vector<QString> queries;
    for (const Query& query : searchQueries()) {
        queries.push_back(query.text);
    }
    return searchEach(panel, queries, slowestMs);
}

// The index counts more text of sessions rewritten or gone in its full-text
// tables than a quarter of what they hold: the next launch makes them again.
bool holdMuchOldText() {
    auto db = HistoryDatabase::openForWriting(HistoryDatabase::defaultPath());
    return db && db->exec("UPDATE state SET value = 1000000000 WHERE name = 'retired'");
}

// A launch after the full-text tables were found to hold much old text: the
// complete list against the warm one, the files read for it, the searches
// while the tables fill again (their slowest complete answer, and how many
// list other rows than once filled), and the files read by then: those read
// as changed, and the unchanged ones read again for their text alone.
void BM_AfterFullTextRebuild(benchmark::State& bench) {
    for (auto _ : bench) {
        if (!warmLaunch(bench)) {
            return;
        }
        if (!holdMuchOldText()) {
            bench.SkipWithError("cannot open the index");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        auto state = launchUntilListed(bench);
        if (!state) {
            return;
        }
        bench.counters["files_read_for_list"] = state->history()->worker().filesRead();
        PanelWindow panel(engine(), *state);
        panel.showHistory();
        double slowest = 0;
        const std::vector<int> during = searchEveryQuery(panel, &slowest);
        bench.counters["complete_during_fill_max_ms"] = slowest;
        bench.counters["fill_under_way_after_searches"] =
            state->history()->worker().indexing() ? 1 : 0;
        if (!runUntil([&] { return listedAndIndexed(*state); }, 3600000)) {
            bench.SkipWithError("the search indexes were not filled");
            return;
        }
        bench.counters["filled_ms"] = double(clock.nsecsElapsed()) / 1e6;
        bench.counters["files_read_when_filled"] = state->history()->worker().filesRead();
        bench.counters["unchanged_files_read_for_text"] = state->history()->worker().textsRefilled();
        const std::vector<int> after = searchEveryQuery(panel, nullptr);
        int differing = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            differing += during[i] != after[i] ? 1 : 0;
        }
        bench.counters["queries_differing_after_fill"] = differing;
        panel.closeHistory();
    }
}
BENCHMARK(BM_AfterFullTextRebuild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// An index as the first schema left it: every session listed and in the
// full-text tables, its text kept beside them, no digests and no fields of
// the sessions whose text cannot answer every query.
bool writeFirstSchemaIndex() {
    removeIndex();
    {
        HistoryIndex index = HistoryIndex::forDataFolder();
        if (!index.refresh({})) {
            return false;
        }
    }
    auto db = HistoryDatabase::openForWriting(HistoryDatabase::defaultPath());
    if (!db || !db->begin()) {
        return false;
    }
    {
        HistoryDatabase::Statement texts(*db, "SELECT rowid, text FROM session_text");
        HistoryDatabase::Statement trigrams(*db, "INSERT INTO text_index(rowid, text) VALUES(?, ?)");
        HistoryDatabase::Statement grams(*db, "INSERT INTO short_index(rowid, text) VALUES(?, ?)");
        while (texts.next()) {
            const QByteArray text = qUncompress(texts.blob(1).toByteArray());
            const std::string_view utf8(text.constData(), std::size_t(text.size()));
            trigrams.bind(1, texts.integer(0)).bindText(2, utf8).run();
            grams.bind(1, texts.integer(0)).bindText(2, utf8).run();
        }
    }
    return db->exec("UPDATE session SET indexed = 1 WHERE skipped IS NULL; "
                    "ALTER TABLE session DROP COLUMN digest; DROP TABLE session_fields; "
                    "DROP TABLE state; PRAGMA user_version = 1") &&
           db->commit();
}

// The launch that brings an index of the first schema up to date: its
// complete list against the warm one, and right after it the queries that
// hold a line feed, NUL or U+FFFD: the sessions they miss against reading
// every file, and their slowest complete answer; then when every file was
// compared, and what was read and indexed again.
void BM_AfterUpgradeFromTheFirstSchema(benchmark::State& bench) {
    for (auto _ : bench) {
        if (!warmLaunch(bench)) {
            return;
        }
        std::vector<QString> odd;
        std::vector<int> expected;
        for (const Query& query : searchQueries()) {
            if (query.text.contains(QLatin1Char('\n')) || query.text.contains(QChar(0)) ||
                query.text.contains(QChar(QChar::ReplacementCharacter))) {
                odd.push_back(query.text);
                expected.push_back(sessionsHolding(query.text));
            }
        }
        if (!writeFirstSchemaIndex()) {
            bench.SkipWithError("cannot write an index of the first schema");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        auto state = launchUntilListed(bench);
        if (!state) {
            return;
        }
        PanelWindow panel(engine(), *state);
        panel.showHistory();
        double slowest = 0;
        const std::vector<int> rows = searchEach(panel, odd, &slowest);
        int missed = 0;
        int holding = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            missed += std::abs(expected[i] - rows[i]);
            holding += expected[i];
        }
        bench.counters["odd_sessions_holding"] = holding;
        bench.counters["odd_rows_wrong"] = missed;
        bench.counters["odd_complete_max_ms"] = slowest;
        bench.counters["compared_when_searched"] = state->history()->worker().indexing() ? 0 : 1;
        panel.closeHistory();
        if (!settle(bench, *state, clock, 3600000)) {
            return;
        }
    }
}
BENCHMARK(BM_AfterUpgradeFromTheFirstSchema)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
