// Reading the term list and splitting streamed lines: both must stay linear in
// their input. Targets: a 10 MB term-list line of 800,000 aliases loads in
// under 2 s; 256 MiB fed to the line splitter without a line feed is refused
// at its limit after reading no more than the limit, in milliseconds.
#include "data/UserTerms.h"
#include "platform/HttpClient.h"

#include <benchmark/benchmark.h>

namespace {

QString aliasLine(int count) {
    QString line = QStringLiteral("Term <= ");
    for (int i = 0; i < count; ++i) {
        line += QStringLiteral("alias-%1, ").arg(i);
    }
    return line;
}

void BM_NormalizeOneLongLine(benchmark::State& state) {
    const QString text = aliasLine(int(state.range(0)));
    for (auto _ : state) {
        const QStringList lines = UserTerms::normalizedLines(text);
        benchmark::DoNotOptimize(lines.constData());
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_NormalizeOneLongLine)->Arg(20000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_MergeManyLinesOfOneTerm(benchmark::State& state) {
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i) {
        lines.append(QStringLiteral("term <= alias-%1").arg(i));
    }
    for (auto _ : state) {
        const auto merged = UserTerms::entries(lines);
        benchmark::DoNotOptimize(merged.constData());
    }
}
BENCHMARK(BM_MergeManyLinesOfOneTerm)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A line without a line feed, fed in 16 KiB chunks as libcurl hands them over.
void BM_SplitterWithoutLineFeed(benchmark::State& state) {
    const QByteArray chunk(16 * 1024, 'x');
    const qsizetype total = state.range(0) << 20;
    for (auto _ : state) {
        HttpClient::LineSplitter splitter(total);
        for (qsizetype fed = 0; fed < total; fed += chunk.size()) {
            benchmark::DoNotOptimize(splitter.feed(chunk));
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_SplitterWithoutLineFeed)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
