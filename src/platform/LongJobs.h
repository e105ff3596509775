#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <utility>

// The program's own pool for work that may run long: anything that waits on
// a peer (a download, a model pull, an update check, a summary, a connection
// test) or on a child process, or grinds for seconds. Such work never goes
// to Qt's global pool. Qt borrows that pool's threads for its own short work
// and waits for them (the raster painter splits fills over them), so a held
// global pool freezes every window, and the short jobs a session needs (a
// device list, an engine's creation) queue behind the long ones. Short
// one-shot work, a file read or a quick local computation, stays on the
// global pool.
//
// The pool grows to one thread per running job, up to a cap far above the
// handful of long jobs the program ever runs at once, so no long job waits
// for another. Every job takes a stop token and ends promptly once it fires;
// at exit the program cancels them all and waits for them only until its
// exit deadline (waitForDone), so a job stuck in a call that ignores its
// token cannot hold the process.
namespace LongJobs {

QThreadPool& pool();

// QtConcurrent::run on this pool.
template <typename Function, typename... Args> auto run(Function&& function, Args&&... args) {
    return QtConcurrent::run(&pool(), std::forward<Function>(function),
                             std::forward<Args>(args)...);
}

// Requests to a language model that come in numbers (a correction for each
// new line, the passes over older ones): at most this many wait on the
// service at once, each on a thread of their own pool; more wait in its
// queue, holding no thread. A slow or silent service then holds neither
// Qt's pool nor the long jobs'.
inline constexpr int modelRequestLimit = 3;
QThreadPool& modelRequests();

// QtConcurrent::run on the model requests' pool.
template <typename Function, typename... Args>
auto runModelRequest(Function&& function, Args&&... args) {
    return QtConcurrent::run(&modelRequests(), std::forward<Function>(function),
                             std::forward<Args>(args)...);
}

// Waits until no job of either pool runs or `deadline` has passed; true
// when none runs.
bool waitForDone(std::chrono::steady_clock::time_point deadline);

// The last step of a program's main, once the event loop has ended and the
// termination handler has cancelled the long jobs and waited for them. A job
// still running then (a long one, or a short one on Qt's global pool after
// `grace`) is stuck in a call that ignores its token. Its result has nowhere
// to go, and the application's destructor would wait for it, keeping the
// process (and its claim on the session bus) alive: the process ends here at
// once with `status`, saying so on stderr. Returns when nothing is stuck.
void exitIfStuck(int status, std::chrono::milliseconds grace);

} // namespace LongJobs
