#include "data/SessionLog.h"

#include "data/DataFolder.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace {
std::mutex logMutex;
}

void sessionLog(const QString& message) {
    const QString line =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" +0000 ") + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();

    // One open, write and close per line. Append mode puts every write at
    // the end even for another process; the lock keeps this process's
    // lines whole. Opening in append mode creates a missing file, but never
    // its folder, so logging before the data folder exists loses the line.
    std::scoped_lock lock(logMutex);
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    file.write(bytes);
    file.close();
}
