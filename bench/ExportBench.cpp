// Rendering a long session: the HTML page of 20,000 lines, 1,500 terms and a
// 20-chapter summary in under 200 ms (wall time, on the 8-core development
// machine); Markdown of the same session is the yardstick. And the whole
// export of such a session as the panel's menu starts it, to the file on
// disk.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/ExportController.h"
#include "data/ExportSamples.h"
#include "data/HTMLExporter.h"
#include "data/SessionMarkdown.h"
#include "data/SessionSummary.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>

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

// The same page as the file's bytes, which is what an export writes.
void BM_RenderHTMLUtf8(benchmark::State& state) {
    const SavedSession session = ExportSamples::largeSession(lineCount, termCount);
    const SessionSummary summary = ExportSamples::largeSummary(chapterCount, lineCount);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray page =
            HTMLExporter::renderHTMLUtf8(session, summary, QStringLiteral("场景"));
        size = page.size();
        benchmark::DoNotOptimize(page.constData());
    }
    state.counters["page_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_RenderHTMLUtf8)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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

// The live session of 20,000 lines exported without a summary, from the
// menu's request to the state's notice: the session's snapshot, the page,
// its UTF-8 and the atomic write (which waits for the disk).
void BM_ExportThroughState(benchmark::State& bench) {
    AppHarness harness;
    AppState& state = harness.make();
    const SavedSession sample = ExportSamples::largeSession(lineCount, termCount);
    for (const SavedSession::Line& line : sample.lines) {
        state.session()->transcript().append(
            TranscriptLine{.text = line.text, .speaker = line.speaker, .date = line.date});
    }
    QList<TermCard> cards;
    for (const SavedSession::Term& term : sample.terms) {
        cards.append(TermCard{
            .term = term.term, .expansion = term.expansion, .explanation = term.explanation});
    }
    state.session()->terms().append(cards);
    const QString path = harness.home() + QStringLiteral("/export.html");
    harness.saveDialog->answer =
        HTMLExporter::SavePanelAnswer{QUrl::fromLocalFile(path), false, false};
    for (auto _ : bench) {
        state.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
        state.exports()->exportStructuredHTML();
        // The notice comes last, once the file is in place.
        if (!waitUntil([&] { return state.session()->notice().has_value(); }, 60000)) {
            bench.SkipWithError("the export did not end");
            return;
        }
    }
    if (!state.session()->notice()->startsWith(QStringLiteral("已导出"))) {
        bench.SkipWithError(state.session()->notice()->toStdString().c_str());
    }
    bench.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ExportThroughState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    ExportSamples::useFixedTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
