// Rendering a long session: the HTML page of 20,000 lines, 1,500 terms and a
// 20-chapter summary in under 200 ms (wall time, on the 8-core development
// machine); Markdown of the same session is the yardstick.
#include "data/ExportSamples.h"
#include "data/HTMLExporter.h"
#include "data/SessionMarkdown.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int lineCount = 20000;
constexpr int termCount = 1500;
constexpr int chapterCount = 20;

void BM_RenderHTML(benchmark::State& state) {
    const SavedSession session = ExportSamples::largeSession(lineCount, termCount);
    const SessionSummary summary = ExportSamples::largeSummary(chapterCount, lineCount);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString page = HTMLExporter::renderHTML(session, summary, QStringLiteral("场景"));
        size = page.size();
        benchmark::DoNotOptimize(page.constData());
    }
    state.counters["page_chars"] = static_cast<double>(size);
}
BENCHMARK(BM_RenderHTML)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The one-time cost inside a rendering: rules, sorting and compiling.
void BM_BuildAnnotator(benchmark::State& state) {
    const SavedSession session = ExportSamples::largeSession(1, termCount);
    const SessionSummary summary = ExportSamples::largeSummary(chapterCount, lineCount);
    for (auto _ : state) {
        HTMLExporter::Annotator annotator(session.terms, summary.replacements);
        benchmark::DoNotOptimize(annotator.hasPattern());
    }
}
BENCHMARK(BM_BuildAnnotator)->Unit(benchmark::kMillisecond);

void BM_RenderMarkdown(benchmark::State& state) {
    const SavedSession session = ExportSamples::largeSession(lineCount, termCount);
    for (auto _ : state) {
        const QString text = renderSessionMarkdown(session, std::nullopt, QStringLiteral("场景"));
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_RenderMarkdown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ExportSamples::useFixedTimeZone();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
