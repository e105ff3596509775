// A history that grew for years: 1,000 or 10,000 saved sessions of 200 lines
// each (about 43 kB of JSON per file), in the real panel on the offscreen
// platform. Targets with 10,000 sessions:
// - the tray is usable at once: the constructor returns quickly;
// - the complete list arrives within 1 s;
// - the process stays under 150 MiB resident with the list loaded;
// - reopening the history browser takes at most 100 ms each time (the four
//   openings after the first, which also builds the browser), and leaves
//   the resident set where it was;
// - a search that only the lines of one session match ends within 300 ms,
//   off the main thread.
//
//   quillmere_bench_history [--sessions=10000] [benchmark flags]
//
// The sessions are written once into /tmp/quillmere-history-bench-<count>
// (or $QUILLMERE_BENCH_HISTORY_DIR) and reused by later runs; writing 10,000
// takes a while. BM_Scenario runs first, so its resident figures are those
// of a fresh process; run it alone (--benchmark_filter=Scenario) to be sure.
#include "app/AppState.h"
#include "app/HistoryController.h"
#include "data/CredentialVault.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "platform/InMemorySecretStore.h"
#include "ui/components/Appearance.h"
#include "ui/shell/QuillmereQmlPlugins.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <ctime>
#include <functional>
#include <memory>

namespace {

int sessionCount = 1000;
constexpr int linesPerSession = 200;
constexpr int termsPerSession = 10;
// In one line of one session only: neither a title nor a term holds it.
const QString rareWord = QStringLiteral("独角兽词");

SavedSession sampleSession(int index) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 3600);
    session.language = QStringLiteral("zh");
    session.source = QStringLiteral("系统音频");
    for (int i = 0; i < linesPerSession; ++i) {
        QString text =
            QStringLiteral(
                "第 %1 句：我们把服务部署到 Kubernetes 集群上，再看一下 P99 延迟和网关的重试策略。")
                .arg(i);
        if (index == sessionCount / 2 && i == linesPerSession / 2) {
            text += rareWord;
        }
        session.lines.append({.text = text, .date = session.date.addSecs(i * 4)});
    }
    for (int i = 0; i < termsPerSession; ++i) {
        session.terms.append(
            {.term = QStringLiteral("Term%1").arg(i),
             .expansion = QStringLiteral("Expansion %1").arg(i),
             .explanation = QStringLiteral("一句中文解释，说明这个术语在会议里的意思。")});
    }
    return session;
}

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the main thread's event loop until `done` holds; false after `limitMs`.
bool runUntil(const std::function<bool()>& done, int limitMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

AppEnvironment benchEnvironment() {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.startBackgroundWork = false;
    return env;
}

bool listComplete(AppState& state) {
    return state.history()->loaded().isFinished() &&
           state.history()->model()->rowCount() == sessionCount;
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
                required property AppState state
                readonly property alias panel: panel
                width: 360
                height: 520
                PanelView {
                    id: panel
                    anchors.fill: parent
                    state: host.state
                    fillsWindow: false
                    shown: true
                }
            })",
                          QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("state"), QVariant::fromValue(&state)}})));
        if (!window_) {
            qFatal("cannot make the panel: %s", qPrintable(component.errorString()));
        }
        window_->show();
        runUntil([&] { return window_->isExposed(); }, 2000);
        panel_ = window_->property("panel").value<QObject*>();
        historyButton_ = window_->findChild<QQuickItem*>(QStringLiteral("historyButton"));
        historyList_ = window_->findChild<QQuickItem*>(QStringLiteral("historyList"));
        if (!panel_ || !historyButton_ || !historyList_) {
            qFatal("the panel has no history button or list");
        }
        frame();
    }

    // As a click on the toolbar's history button does it.
    void openHistory() { QMetaObject::invokeMethod(historyButton_, "clicked"); }
    void closeHistory() { panel_->setProperty("showHistory", false); }
    bool historyShown() const { return panel_->property("showHistory").toBool(); }
    void setQuery(const QString& query) { panel_->setProperty("historyQuery", query); }
    QObject* filter() const { return historyList_->property("model").value<QObject*>(); }
    int listedRows() const { return historyList_->property("count").toInt(); }

    void frame() {
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window_->grabWindow());
    }

private:
    std::unique_ptr<QQuickWindow> window_;
    QObject* panel_ = nullptr;
    QQuickItem* historyButton_ = nullptr;
    QQuickItem* historyList_ = nullptr;
};

QQmlEngine& engine() {
    static QQmlEngine* shared = [] {
        auto* made = new QQmlEngine;
        made->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return made;
    }();
    return *shared;
}

// A search has ended when the filter says it no longer searches (a filter
// without that property matches at once).
bool searchSettled(const PanelWindow& panel) {
    const QVariant searching = panel.filter()->property("searching");
    return !searching.isValid() || !searching.toBool();
}

// One user's afternoon, once: launch, wait for the list, open the browser
// five times, search the lines once; with the resident set at each step.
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

        PanelWindow panel(engine(), *state);
        double slowestOpen = 0;
        double slowestMainCpu = 0;
        double firstOpenRss = 0;
        // The first opening also builds the browser; the four after it are
        // the reopenings.
        for (int i = 0; i < 5; ++i) {
            const double cpuBefore = threadCpuMs();
            clock.restart();
            panel.openHistory();
            runUntil(
                [&] { return panel.historyShown() && state->history()->loaded().isFinished(); });
            panel.frame();
            const double openMs = double(clock.nsecsElapsed()) / 1e6;
            const double mainCpuMs = threadCpuMs() - cpuBefore;
            if (i == 0) {
                bench.counters["first_open_ms"] = openMs;
                bench.counters["first_open_main_cpu_ms"] = mainCpuMs;
            } else {
                slowestOpen = std::max(slowestOpen, openMs);
                slowestMainCpu = std::max(slowestMainCpu, mainCpuMs);
            }
            // Whatever a discarded reread would still post.
            runUntil([] { return false; }, 300);
            if (i == 0) {
                firstOpenRss = residentMiB();
            }
            panel.closeHistory();
            panel.frame();
        }
        bench.counters["reopen_max_ms"] = slowestOpen;
        bench.counters["reopen_main_cpu_max_ms"] = slowestMainCpu;
        bench.counters["rss_after_open_MiB"] = firstOpenRss;
        bench.counters["rss_after_5_opens_MiB"] = residentMiB();

        panel.openHistory();
        runUntil([&] { return state->history()->loaded().isFinished(); });
        panel.frame();
        const double cpuBefore = threadCpuMs();
        clock.restart();
        panel.setQuery(rareWord);
        runUntil([&] { return searchSettled(panel) && panel.listedRows() > 0; }, 60000);
        bench.counters["search_ms"] = double(clock.nsecsElapsed()) / 1e6;
        bench.counters["search_main_cpu_ms"] = threadCpuMs() - cpuBefore;
        if (panel.listedRows() != 1) {
            bench.SkipWithError("the search found the wrong sessions");
        }
        panel.frame();
        bench.counters["rss_after_search_MiB"] = residentMiB();
        panel.setQuery(QString());
        panel.closeHistory();
    }
}
BENCHMARK(BM_Scenario)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Launch again and again: the constructor's time is what is timed; the
// complete list's arrival is a counter. `cold` removes whatever the program
// keeps beside the sessions to list them quickly, as on a first launch.
void BM_Startup(benchmark::State& bench) {
    const bool cold = bench.range(0) != 0;
    double listed = 0;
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
        if (!runUntil([&] { return listComplete(*state); })) {
            bench.SkipWithError("the history list is incomplete");
        }
        listed = std::max(listed, double(clock.nsecsElapsed()) / 1e6);
        state.reset();
        bench.ResumeTiming();
    }
    bench.counters["list_max_ms"] = listed;
}
BENCHMARK(BM_Startup)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"cold"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
    const QString marker = DataFolder::filePath(QStringLiteral("bench-complete"));
    if (QFile::exists(marker)) {
        return true;
    }
    QDir(DataFolder::filePath(QStringLiteral("sessions"))).removeRecursively();
    std::fprintf(stderr, "writing %d sessions into %s\n", sessionCount, qPrintable(root));
    for (int i = 0; i < sessionCount; ++i) {
        if (!SessionStore::save(sampleSession(i))) {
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
