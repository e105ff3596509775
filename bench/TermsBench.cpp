// Reading the term list and splitting streamed lines: both must stay linear in
// their input. Targets: a 10 MB term-list line of 800,000 aliases loads in
// under 2 s; 256 MiB fed to the line splitter without a line feed is refused
// at its limit after reading no more than the limit, in milliseconds.
//
// Correcting one recognised line against the list: at most 1 ms against
// 50,000 aliases with the compiled corrector. The same line the way it was
// done before (parse the list, one regular expression per alias, every call)
// is measured beside it, and so is compiling the list once.
#include "data/UserTerms.h"
#include "platform/HttpClient.h"
#include "support/RegexCorrections.h"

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

// A list like a real one grown large: three misheard forms per term, half of
// them English words, half Chinese, sharing prefixes the way product names do.
QStringList termList(int aliases) {
    QStringList lines;
    for (int term = 0; term * 3 < aliases; ++term) {
        lines.append(QStringLiteral("Product%1 <= product %1, prod uct%1, 产品%1号").arg(term));
    }
    return lines;
}

const QString recognisedLine =
    QStringLiteral("我们今天把 prod uct17 的推理服务迁到 Kubernetes "
                   "上，产品42号的延迟也降下来了，product 9000 还在排队");

void BM_CorrectOneLine(benchmark::State& state) {
    const UserTerms::Corrector corrector(UserTerms::entries(termList(int(state.range(0)))));
    QString corrected;
    for (auto _ : state) {
        corrected = corrector.apply(recognisedLine);
        benchmark::DoNotOptimize(corrected.constData());
    }
    if (!corrected.contains(QStringLiteral("Product17")) ||
        !corrected.contains(QStringLiteral("Product42"))) {
        state.SkipWithError("the aliases were not replaced");
    }
}
BENCHMARK(BM_CorrectOneLine)
    ->Arg(900)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond);

void BM_CorrectOneLineAsBefore(benchmark::State& state) {
    const QStringList lines = termList(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(regexCorrections(recognisedLine, lines).constData());
    }
}
BENCHMARK(BM_CorrectOneLineAsBefore)
    ->Arg(900)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CorrectOneLineAsBefore)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompileList(benchmark::State& state) {
    const QStringList lines = termList(int(state.range(0)));
    for (auto _ : state) {
        const UserTerms::Corrector corrector(UserTerms::entries(lines));
        benchmark::DoNotOptimize(&corrector);
    }
}
BENCHMARK(BM_CompileList)->Arg(900)->Arg(50000)->Unit(benchmark::kMillisecond);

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
