#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Where a download reports its progress. Each report becomes its own task on
// the main thread, in the order the reports were made; the download never
// waits for them. The receiver is held weakly: once it is gone, reports are
// dropped. The receiver must live on the main thread.
class UpdateProgress {
public:
    UpdateProgress() = default; // reports go nowhere
    UpdateProgress(QObject* receiver, std::function<void(double fraction)> onFraction)
        : receiver_(receiver), onFraction_(std::move(onFraction)) {}

    // Safe from any thread.
    void report(double fraction) const;

private:
    QPointer<QObject> receiver_;
    std::function<void(double)> onFraction_;
};
