#include "data/SessionLog.h"

#include "data/DataFolder.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace {

std::mutex logMutex;

// Called with the lock held. A rotation that fails keeps appending to the
// full file: a line is worth more than the size limit.
void rotateIfFull(QFile& file, const QString& path) {
    if (file.size() < sessionLogRotationBytes) {
        return;
    }
    file.close();
    const QString previous = path + QStringLiteral(".1");
    QFile::remove(previous);
    QFile::rename(path, previous);
    (void)file.open(QIODevice::WriteOnly | QIODevice::Append);
}

} // namespace

void sessionLog(const QString& message) {
    const QString line =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" +0000 ") + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();

    // One open, write and close per line. Append mode puts every write at
    // the end even for another process; the lock keeps this process's
    // lines whole and lets only one writer rotate. Opening in append mode
    // creates a missing file, but never its folder, so logging before the
    // data folder exists loses the line.
    std::scoped_lock lock(logMutex);
    const QString path = DataFolder::filePath(QStringLiteral("session.log"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    rotateIfFull(file, path);
    if (!file.isOpen()) {
        return;
    }
    file.write(bytes);
    file.close();
}
