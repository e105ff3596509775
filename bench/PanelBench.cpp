// What the panel costs while nothing changes in it: the real tray popup with
// the real views over a state that records and has heard nothing yet, drawn
// by the software renderer (as on a desktop without a GPU: virtual machines,
// remote desktops). Each iteration lets the event loop run for one second and
// reads the process's CPU time; "core_pct" is that in percent of one core,
// "frames" the frames drawn in the second, "wakeups" the voluntary context
// switches of the process in it.
//
// Targets: the popup open and listening at most 5 % of a core; the popup
// hidden, and the panel open with nothing moving (idle, the guide), close
// to 0.
//
// Offscreen by default; run it on a real X server (under
// tests/ui/x11/with-desktop.sh, with QT_QPA_PLATFORM=xcb) to count the
// copies to the screen as well.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/WindowController.h"
#include "audio/LocalASRModelManager.h"
#include "ui/components/Appearance.h"
#include "ui/shell/DesktopShell.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

using Phase = AppState::Phase;

struct Usage {
    double cpuSeconds = 0;
    long contextSwitches = 0;
};

Usage usage() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return {seconds(now.ru_utime) + seconds(now.ru_stime), now.ru_nvcsw};
}

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The shell's popup over a fresh state on fakes that `seed` prepares.
class Popup {
public:
    explicit Popup(const std::function<void(AppState&)>& seed) {
        shell_ = std::make_shared<DesktopShell>(DesktopShell::Options{.useTray = false});
        AppState& state = harness_.make([&](AppEnvironment& env) { env.shell = shell_; });
        // The panel asks for the model's files when it shows: none needed.
        state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
        shell_->attach(state.viewParts());
        state.windows()->setWindowMode(AppState::WindowMode::Popover);
        seed(state);
    }
    ~Popup() {
        shell_->shutDown();
        harness_.destroy();
    }
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    QQuickWindow& window() { return *shell_->popup()->window(); }

    void show() {
        shell_->popup()->show(QRect());
        waitUntil([&] { return window().isExposed(); }, 2000);
        // What showing starts (the panel's refreshes, the first layouts) settles.
        runFor(500);
    }
    void hide() {
        shell_->popup()->hide();
        runFor(500);
    }

private:
    AppHarness harness_;
    std::shared_ptr<DesktopShell> shell_;
};

// Seconds of the event loop with the popup as `shown` says, after `seed`.
void measure(benchmark::State& bench, const std::function<void(AppState&)>& seed, bool shown) {
    Popup popup(seed);
    popup.show();
    if (!shown) {
        popup.hide();
    }
    int frames = 0;
    QObject::connect(&popup.window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    double cpu = 0;
    long switches = 0;
    for (auto _ : bench) {
        const Usage before = usage();
        runFor(1000);
        const Usage after = usage();
        cpu += after.cpuSeconds - before.cpuSeconds;
        switches += after.contextSwitches - before.contextSwitches;
    }
    if (popup.window().isVisible() != shown) {
        bench.SkipWithError("the popup did not stay as it was put");
    }
    const double seconds = double(bench.iterations());
    bench.counters["core_pct"] = 100.0 * cpu / seconds;
    bench.counters["frames"] = double(frames) / seconds;
    bench.counters["wakeups"] = double(switches) / seconds;
}

void listening(AppState& state) {
    state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
}

void starting(AppState& state) {
    state.session()->assignPhase(Phase::Starting, AppStateTestAccess::key());
}

void exporting(AppState& state) {
    state.session()->transcript().append(
        TranscriptLine{.text = QStringLiteral("一句话。"), .date = QDateTime::currentDateTime()});
    AppStateTestAccess::setExportTask(state, TaskHandle::make());
    AppStateTestAccess::setExportProgressText(state, QStringLiteral("正在生成 HTML 文件…"));
}

void idle(AppState&) {}

void BM_PopupListening(benchmark::State& bench) {
    measure(bench, listening, true);
}
BENCHMARK(BM_PopupListening)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PopupHiddenListening(benchmark::State& bench) {
    measure(bench, listening, false);
}
BENCHMARK(BM_PopupHiddenListening)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PopupStarting(benchmark::State& bench) {
    measure(bench, starting, true);
}
BENCHMARK(BM_PopupStarting)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PopupExporting(benchmark::State& bench) {
    measure(bench, exporting, true);
}
BENCHMARK(BM_PopupExporting)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nothing moves: the floor the others are read against.
void BM_PopupIdle(benchmark::State& bench) {
    measure(bench, idle, true);
}
BENCHMARK(BM_PopupIdle)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    qputenv("QT_QUICK_BACKEND", QByteArray("software"));
    QGuiApplication app(argc, argv);
    Appearance::instance().setOverride(Appearance::Scheme::Dark);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
