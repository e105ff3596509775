// What the history benchmarks share: the sessions they read, the panel they
// open, and the clocks and memory figures they report.
#pragma once

#include "BenchEnvironment.h"
#include "app/AppState.h"
#include "app/HistoryController.h"
#include "data/SavedSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <ctime>
#include <functional>
#include <memory>

namespace HistoryBench {

// Set from --sessions= before anything else runs.
inline int sessionCount = 1000;
inline constexpr int linesPerSession = 200;
inline constexpr int termsPerSession = 10;

// One saved session of the corpus: 200 lines of mixed Chinese and English
// speech drawn from a vocabulary, so that the text has the variety of real
// meetings (some thousands of distinct three-character runs per session).
// Every session says "部署到集群上" once; one session in the middle alone
// holds "独角兽词汇表" and "zqxjvw"; one session in a hundred has a line
// that holds "发布" and "回滚" around a line feed, a NUL or U+FFFD.
SavedSession sampleSession(int index);

// The queries typed key by key in the search table, with their names.
struct Query {
    const char* name;
    QString text;
};
const std::vector<Query>& searchQueries();

double residentMiB();
// The files in `folder` whose names start with `prefix`, together.
double sizeMiB(const QString& folder, const QString& prefix = {});
// CPU time of the calling thread, in milliseconds.
double threadCpuMs();
// Runs the main thread's event loop until `done` holds; false after `limitMs`.
bool runUntil(const std::function<bool()>& done, int limitMs = 120000);

bool listComplete(AppState& state);
// The list is complete, and the background work after it (comparing files,
// filling the search indexes) is done.
bool listedAndIndexed(AppState& state);
// A launch that waits for everything, then one whose complete list is the
// warm figure (warm_list_ms); false, the benchmark skipped, when the first
// is not listed and indexed.
bool warmLaunch(benchmark::State& bench);
// Launches the state and waits for its complete list: list_ms, and
// list_to_warm against the benchmark's warm_list_ms when it has one. None,
// the benchmark skipped, when the list stays incomplete.
std::unique_ptr<AppState> launchUntilListed(benchmark::State& bench);
// Waits for the background work after the list: when it was done since
// `clock` started (settled_ms), the files read and the texts indexed again.
// False, the benchmark skipped, when it is not done within `limitMs`.
bool settle(benchmark::State& bench, AppState& state, const QElapsedTimer& clock, int limitMs);
// Removes whatever the program keeps beside the sessions to list them.
void removeIndex();
// How many sessions hold `query` (trimmed, in lower case), each file read
// whole: what the search must find.
int sessionsHolding(const QString& query);

QQmlEngine& engine();

// The panel in a window of the tray popup's size, over `state`.
class PanelWindow {
public:
    PanelWindow(QQmlEngine& engine, AppState& state);

    // As a click on the toolbar's history button does it.
    void openHistory() { QMetaObject::invokeMethod(historyButton_, "clicked"); }
    // Opens the history, waits until it shows and draws a frame.
    void showHistory();
    void closeHistory() { panel_->setProperty("showHistory", false); }
    bool historyShown() const { return panel_->property("showHistory").toBool(); }
    void setQuery(const QString& query) { panel_->setProperty("historyQuery", query); }
    QObject* filter() const { return historyList_->property("model").value<QObject*>(); }
    int listedRows() const { return historyList_->property("count").toInt(); }
    // A search has ended when the filter says it no longer searches.
    bool searchSettled() const;
    // As a click on the listed session's row does it; false without one.
    bool openListedSession(const QString& title);
    // The transcript's first row, once it shows its text laid out.
    QQuickItem* shownLine() const;
    void frame();

private:
    std::unique_ptr<QQuickWindow> window_;
    QObject* panel_ = nullptr;
    QQuickItem* historyButton_ = nullptr;
    QQuickItem* historyList_ = nullptr;
};

} // namespace HistoryBench
