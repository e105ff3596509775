// The transcript list at its 20,000-line cap, in the real panel on the
// offscreen platform with the software renderer:
// - the time of one frame while the list scrolls by a wheel step;
// - the time of one frame in which a line arrives at the cap (the oldest
//   goes) while the list follows the newest line;
// - the time to open the panel over a full transcript, and the memory the
//   lines and the panel take (heap in use, in MiB: unlike the resident set it
//   does not hide what an earlier run freed and this one took back).
// A frame here is the whole of polish, sync and render (a grab of the
// window), so the numbers are upper bounds for a GPU-rendered desktop.
#include "AppHarness.h"
#include "ui/components/Appearance.h"
#include "ui/shell/PanelParts.h"
#include "ui/shell/QuillmereQmlPlugins.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <malloc.h>

#include <memory>

namespace {

constexpr int transcriptCap = 20000;

// Every arena's blocks in use plus the blocks mapped on their own.
double heapInUseMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

TranscriptLine sampleLine(int i) {
    TranscriptLine line;
    line.text = i % 3 == 0 ? QStringLiteral("第 %1 句：我们把服务部署到 Kubernetes "
                                            "集群上，再看一下 P99 延迟和 KV Cache 的命中率，"
                                            "顺便确认一下网关的重试策略。")
                                 .arg(i)
                           : QStringLiteral("第 %1 句：先看推理服务的吞吐。").arg(i);
    line.speaker = {.kind = i % 2 == 0 ? Speaker::Kind::Peer : Speaker::Kind::Self};
    line.date = QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(i);
    if (i % 7 == 0) {
        line.originalText = QStringLiteral("识别的原句");
    }
    return line;
}

void fill(AppState& state, int lines) {
    for (int i = 0; i < lines; ++i) {
        state.session()->transcript().append(sampleLine(i));
    }
}

// The panel in a window of the tray popup's size, over `state`.
class PanelWindow {
public:
    PanelWindow(QQmlEngine& engine, AppState& state) {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Quillmere.Components
            import Quillmere.Panel
            Window {
                id: host
                required property PanelController controller
                width: 360
                height: 520
                PanelView {
                    anchors.fill: parent
                    controller: host.controller
                    fillsWindow: false
                    shown: true
                }
            })",
                          QUrl());
        auto controller = std::make_unique<PanelController>(
            panelPartsOf(state.viewParts(), state.environment().shell.get()));
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}})));
        if (!window_) {
            qFatal("cannot make the panel: %s", qPrintable(component.errorString()));
        }
        controller.release()->setParent(window_.get());
        window_->show();
        waitUntil([&] { return window_->isExposed(); }, 2000);
        list_ = window_->findChild<QQuickItem*>(QStringLiteral("transcriptList"));
        frame();
    }

    QQuickItem& list() { return *list_; }

    // One whole frame: polish, sync and render.
    void frame() {
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window_->grabWindow());
    }

private:
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* list_ = nullptr;
};

QQmlEngine& engine() {
    static QQmlEngine* shared = [] {
        auto* made = new QQmlEngine;
        made->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return made;
    }();
    return *shared;
}

// A wheel step (120 px) per frame, upwards through the whole transcript and
// back to its end.
void BM_ScrollFrame(benchmark::State& bench) {
    AppHarness harness;
    AppState& state = harness.make();
    fill(state, transcriptCap);
    PanelWindow panel(engine(), state);
    QQuickItem& list = panel.list();
    for (auto _ : bench) {
        if (list.property("atYBeginning").toBool()) {
            QMetaObject::invokeMethod(&list, "positionViewAtEnd");
        } else {
            list.setProperty("contentY", list.property("contentY").toReal() - 120);
        }
        panel.frame();
    }
    bench.counters["rows"] = list.property("count").toInt();
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// A line arrives at the cap while the list follows: one in, the oldest out,
// the list moves to its new end, and the frame is drawn.
void BM_AppendAtCapFrame(benchmark::State& bench) {
    AppHarness harness;
    AppState& state = harness.make();
    fill(state, transcriptCap);
    PanelWindow panel(engine(), state);
    int next = transcriptCap;
    for (auto _ : bench) {
        state.session()->transcript().append(sampleLine(next++));
        state.session()->transcript().keepNewest(transcriptCap);
        panel.frame();
    }
    if (!panel.list().property("atYEnd").toBool()) {
        bench.SkipWithError("the list stopped following its newest line");
    }
    bench.counters["rows"] = panel.list().property("count").toInt();
}
BENCHMARK(BM_AppendAtCapFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// Opening the panel over a full transcript, and what the lines and the
// panel add to the heap. Only the opening is timed, not the filling nor the
// tear-down.
void BM_OpenOverFullTranscript(benchmark::State& bench) {
    double linesMiB = 0;
    double panelMiB = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto harness = std::make_unique<AppHarness>();
        AppState& state = harness->make();
        const double before = heapInUseMiB();
        fill(state, transcriptCap);
        const double withLines = heapInUseMiB();
        bench.ResumeTiming();
        auto panel = std::make_unique<PanelWindow>(engine(), state);
        bench.PauseTiming();
        linesMiB = withLines - before;
        panelMiB = heapInUseMiB() - withLines;
        panel.reset();
        harness.reset();
        bench.ResumeTiming();
    }
    bench.counters["linesMiB"] = linesMiB;
    bench.counters["panelMiB"] = panelMiB;
}
BENCHMARK(BM_OpenOverFullTranscript)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qputenv("QT_QUICK_BACKEND", QByteArray("software"));
    QGuiApplication app(argc, argv);
    Appearance::instance().setOverride(Appearance::Scheme::Dark);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
