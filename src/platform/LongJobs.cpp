#include "platform/LongJobs.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace LongJobs {

namespace {

// Far more than run at once: one pull, one model download, the update's
// check, download and staging, one export's summary, two connection tests.
constexpr int maxThreads = 32;

// Runs as the application object goes, after the event loop: whatever is
// still running by then was not stopped through the program's exit (a test
// program ending, say), and it must end before the process tears down what
// it uses, as the global pool's jobs do.
void waitAtApplicationEnd() {
    pool().waitForDone();
    modelRequests().waitForDone();
}

QThreadPool* make(int threads, const QString& name) {
    // Never deleted: a job stuck past the exit deadline must not make the
    // process wait for it in a destructor.
    auto* made = new QThreadPool;
    made->setMaxThreadCount(threads);
    made->setObjectName(name);
    if (QCoreApplication::instance() != nullptr) {
        static std::once_flag once;
        std::call_once(once, [] { qAddPostRoutine(waitAtApplicationEnd); });
    }
    return made;
}

} // namespace

QThreadPool& pool() {
    static QThreadPool* const instance = make(maxThreads, QStringLiteral("quillmere.longjobs"));
    return *instance;
}

QThreadPool& modelRequests() {
    static QThreadPool* const instance =
        make(modelRequestLimit, QStringLiteral("quillmere.modelrequests"));
    return *instance;
}

bool waitForDone(std::chrono::steady_clock::time_point deadline) {
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(ms.count(), 0));
    };
    // Both run meanwhile: the second wait has whatever the first left.
    const bool longDone = pool().waitForDone(left());
    return modelRequests().waitForDone(left()) && longDone;
}

void exitIfStuck(int status, std::chrono::milliseconds grace) {
    if (waitForDone(std::chrono::steady_clock::now()) &&
        QThreadPool::globalInstance()->waitForDone(int(grace.count()))) {
        return;
    }
    std::fputs("quillmere: a background job did not end; exiting without it.\n", stderr);
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace LongJobs
