#pragma once

#include "data/UserTextFile.h"
#include "platform/SerialQueue.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The periodic reload of terms.txt and scene.txt. A file is read only when
// what stands at its path changed since it was last taken in (a stat tells),
// and then on a worker of its own: a list of many megabytes costs the main
// thread nothing while it is unchanged, and only the taking-in of the result
// when it changed. A file that cannot be read keeps what was read before,
// and is reported once, not at every tick.
namespace UserFileReload {

// The reload's view of one file (main thread).
struct Watch {
    UserTextFile::Stamp stamp{};                    // of what was last taken in
    std::optional<UserTextFile::Refusal> refusal{}; // why it is not read now
    QFuture<void> pending{};                        // the look under way
};

struct Watches {
    Watch terms;
    Watch scene;
    QString notice{}; // the notice shown about them, to take it back
};

// What a look found: the stamp it took, what it read when that differs from
// the last one (none when nothing changed), and whether that equals `held`,
// the value the state held when the look began.
template <typename T> struct Look {
    UserTextFile::Stamp stamp{};
    std::optional<UserTextFile::Loaded<T>> loaded{};
    T held{};
    bool sameAsHeld = false;

    // Whether the value read differs from `current`, the value the state
    // holds now: a list of many megabytes is compared on the worker, and
    // again here only when the state's value was replaced meanwhile.
    bool differsFrom(const T& current) const {
        return current.isSharedWith(held) ? !sameAsHeld : loaded->value != current;
    }
};

// The worker that reads both files, one look at a time; it lives as long as
// the process (a look still queued at exit is dropped with it).
SerialQueue& worker();

// Whether a change of the file's mode or owner alone counts as a change:
// only while it is refused for want of permission.
bool accessMatters(const std::optional<UserTextFile::Refusal>& refusal);

// Stamps `path` on the worker and, when the file may read differently from
// what `last` stamped (see UserTextFile::mayReadDifferently), reads it with
// `read` and compares it with `held`.
template <typename T>
QFuture<Look<T>> look(const QString& path, const Watch& watch, UserTextFile::Loaded<T> (*read)(),
                      const T& held) {
    auto promise = std::make_shared<QPromise<Look<T>>>();
    promise->start();
    QFuture<Look<T>> future = promise->future();
    (void)worker().submit(
        [promise, path, last = watch.stamp, access = accessMatters(watch.refusal), read, held] {
            Look<T> result{.stamp = UserTextFile::stamp(path), .held = held};
            if (UserTextFile::mayReadDifferently(last, result.stamp, access)) {
                result.loaded = read();
                result.sameAsHeld = result.loaded->value == held;
            }
            promise->addResult(std::move(result));
            promise->finish();
        });
    return future;
}

// At exit: waits until the looks and log lines queued so far are done, or
// the deadline passes; false when it passed. Left running, a read would go
// on while the process tears down what it uses.
bool waitForPending(std::chrono::steady_clock::time_point deadline);

// Writes the session-log line that `message` builds, on the worker: the
// line for a changed list of many megabytes is built and written there,
// not on the main thread. The future finishes once it is written.
QFuture<void> logOnWorker(std::function<QString()> message);

// Whether `path` still holds what the look stamped: a look whose file
// changed again while it was read (a save of the program's own, or an
// editor) is not taken in, and the next look reads the file anew. A change
// of mode meanwhile (the start's tightening) leaves the look current,
// unless the look was refused for want of permission.
template <typename T> bool isCurrent(const QString& path, const Look<T>& look) {
    return !UserTextFile::mayReadDifferently(look.stamp, UserTextFile::stamp(path),
                                             look.loaded && accessMatters(look.loaded->refusal));
}

// The notice about the files that cannot be read, or empty when both can.
// `termCount` is the size of the list still in use.
QString unreadableNotice(const Watches& watches, qsizetype termCount);

} // namespace UserFileReload
