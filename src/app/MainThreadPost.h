#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

// Hands `job` to the main thread from any thread. The job runs with the
// target when it still exists by then and is dropped otherwise. The
// application object receives the post, not the target, so a target that is
// being destroyed on the main thread is never touched from elsewhere.
template <typename T, typename Job> void postToMainThread(QPointer<T> target, Job job) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = std::move(target), job = std::move(job)]() mutable {
            if (target) {
                job(*target);
            }
        },
        Qt::QueuedConnection);
}

namespace MainThreadDetail {

template <typename T> struct Unwrapped {
    using type = T;
    static constexpr bool isFuture = false;
};
template <typename T> struct Unwrapped<QFuture<T>> {
    using type = T;
    static constexpr bool isFuture = true;
};

// What a continuation is called with, as QFuture::then does it: the
// finished future itself when it takes one, else its result (nothing for a
// future without one).
template <typename Fn, typename R> decltype(auto) callWith(Fn& fn, const QFuture<R>& finished) {
    if constexpr (std::is_invocable_v<Fn&, QFuture<R>>) {
        return fn(finished);
    } else if constexpr (std::is_void_v<R>) {
        return fn();
    } else {
        return fn(finished.result());
    }
}

template <typename Fn, typename R>
using CallResult = decltype(callWith(std::declval<Fn&>(), std::declval<const QFuture<R>&>()));

// Calls `callback` with the future on the main thread once it has finished:
// at once when it already had, else from the event loop.
//
// Not QFuture::then: in Qt 6.4 a continuation attached while another thread
// finishes the future can run twice, once from each side (the attaching
// side runs it and then stores it, the finishing side finds it stored), and
// the second run starts a promise the first has moved away, a null read in
// QFutureInterfaceBase::reportStarted on the finishing thread. A watcher is
// told of the finish under the future's own lock, exactly once.
template <typename R, typename Callback> void whenFinished(QFuture<R> future, Callback callback) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    auto attach = [app, future = std::move(future), callback = std::move(callback)]() mutable {
        if (future.isFinished()) {
            callback(future);
            return;
        }
        auto* watcher = new QFutureWatcher<R>(app);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, callback = std::move(callback)]() mutable {
                             watcher->deleteLater();
                             // Disconnected first: the future's end reaches the
                             // callback once, even when it spins the event loop.
                             QObject::disconnect(watcher, nullptr, nullptr, nullptr);
                             callback(watcher->future());
                         });
        watcher->setFuture(future);
    };
    if (QThread::currentThread() == app->thread()) {
        attach();
    } else {
        QMetaObject::invokeMethod(app, std::move(attach), Qt::QueuedConnection);
    }
}

// Runs the continuation and settles the promise with what it gives back; a
// future it gives back settles the promise once it finishes, and cancels it
// when it is cancelled (the dropped promise reports itself cancelled).
template <typename U, typename Fn, typename R>
void settle(const std::shared_ptr<QPromise<U>>& promise, Fn& fn, const QFuture<R>& finished) {
    using Out = CallResult<Fn, R>;
    if constexpr (Unwrapped<Out>::isFuture) {
        whenFinished(QFuture<U>(callWith(fn, finished)), [promise](const QFuture<U>& done) {
            if (done.isCanceled()) {
                return;
            }
            if constexpr (!std::is_void_v<U>) {
                promise->addResult(done.result());
            }
            promise->finish();
        });
    } else if constexpr (std::is_void_v<Out>) {
        callWith(fn, finished);
        promise->finish();
    } else {
        promise->addResult(callWith(fn, finished));
        promise->finish();
    }
}

} // namespace MainThreadDetail

// Runs `fn` on the main thread once `future` has finished, only while
// `target` (an object of the main thread) still exists, and returns a future
// of what `fn` gives back (a future that `fn` returns is waited for, not
// nested). `fn` takes the finished future, its result, or nothing.
//
// In place of QFuture::then(context, fn), which asserts in a debug build
// when the context has gone before the future finishes, and which Qt 6.4
// may run twice (MainThreadDetail::whenFinished). Here a gone target, like a
// cancelled `future`, drops `fn` and cancels the returned future. `fn` runs
// at once when the future had finished already, and from the event loop
// otherwise.
template <typename T, typename R, typename Fn>
auto continueOnMainThread(T* target, QFuture<R> future, Fn fn) {
    using U = typename MainThreadDetail::Unwrapped<MainThreadDetail::CallResult<Fn, R>>::type;
    auto promise = std::make_shared<QPromise<U>>();
    promise->start();
    QFuture<U> result = promise->future();
    MainThreadDetail::whenFinished(std::move(future),
                                   [weak = QPointer<T>(target), promise,
                                    fn = std::move(fn)](const QFuture<R>& finished) mutable {
                                       if (weak && !finished.isCanceled()) {
                                           MainThreadDetail::settle(promise, fn, finished);
                                       }
                                   });
    return result;
}

// Calls `fn` (taking nothing) on the main thread once `future` has ended,
// finished or cancelled. For what every end must do, such as bringing a count
// down or marking a task finished: continueOnMainThread, like
// QFuture::then, drops its continuation with a cancelled future, and a
// future from continueOnMainThread is cancelled when its target goes.
template <typename R, typename Fn> void whenEndedOnMainThread(QFuture<R> future, Fn fn) {
    MainThreadDetail::whenFinished(std::move(future),
                                   [fn = std::move(fn)](const QFuture<R>&) mutable { fn(); });
}

// The same, only while `target` (an object of the main thread) still exists.
template <typename T, typename R, typename Fn>
void whenEndedOnMainThread(T* target, QFuture<R> future, Fn fn) {
    whenEndedOnMainThread(std::move(future),
                          [weak = QPointer<T>(target), fn = std::move(fn)]() mutable {
                              if (weak) {
                                  fn();
                              }
                          });
}
