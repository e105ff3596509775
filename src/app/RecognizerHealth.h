#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Whether the session's recogniser keeps failing, from what its recognitions
// report: three failures in a row, or none recognised for 10 s since one was
// asked for while at least one failed meanwhile (a server that lets
// requests time out fails rarely but never answers). The next recognition
// that comes back clears it. Main thread.
class RecognizerHealth {
public:
    static constexpr int failuresInARow = 3;
    static constexpr qint64 unansweredLimitMs = 10000;

    void started(const QDateTime& at);
    void recognized();
    void failed(const QDateTime& at, const QString& error);
    void reset() { *this = {}; }

    bool failing(const QDateTime& now) const;
    // The last failure's description.
    const QString& lastError() const { return lastError_; }

private:
    int failures_ = 0;
    std::optional<QDateTime> waitingSince_; // the first request since the last answer
    QString lastError_;
};
