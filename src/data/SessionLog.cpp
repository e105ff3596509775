#include "data/SessionLog.h"

#include "data/DataFolder.h"
#include "data/DataLogging.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex logMutex;
// Whether the log's refusal of a link has been told since a line was last
// written; guarded by logMutex.
bool linkTold = false;

// The log, opened for appending without ever waiting: a pipe or a device
// put under its name would hold the first caller (the main thread) until
// something read it, so only a regular file is written, as with the other
// files. A new file is the owner's alone. A link is never followed: every
// transcript line would go wherever it points, and one that leads nowhere
// would create a file there. Returns -1 when there is none. Called with the
// lock held.
int openForAppending(const QByteArray& path) {
    const int fd =
        ::open(path.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
               S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // Told once on standard error, not at every line; the lines are lost
        // as with any log that cannot be written.
        if (errno == ELOOP && !linkTold) {
            linkTold = true;
            qCWarning(lcData).noquote()
                << QFile::decodeName(path)
                << "is a symbolic link: the session log is not written through it";
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Called with the lock held. A rotation that fails keeps appending to the
// full file: a line is worth more than the size limit.
int rotateIfFull(int fd, const QString& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < sessionLogRotationBytes) {
        return fd;
    }
    ::close(fd);
    const QString previous = path + QStringLiteral(".1");
    QFile::remove(previous);
    QFile::rename(path, previous);
    return openForAppending(QFile::encodeName(path));
}

void writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        done += count;
    }
}

bool needsEscape(QChar c) {
    return c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// Text from outside (a model's reply, a server's error) could otherwise
// start lines of its own, without a date, that read as the program's.
QString oneLine(const QString& message) {
    if (std::none_of(message.begin(), message.end(), needsEscape)) {
        return message;
    }
    QString escaped;
    escaped.reserve(message.size() + 16);
    for (const QChar c : message) {
        if (!needsEscape(c)) {
            escaped.append(c);
        } else if (c == QLatin1Char('\\')) {
            escaped.append(QStringLiteral("\\\\"));
        } else if (c == QLatin1Char('\n')) {
            escaped.append(QStringLiteral("\\n"));
        } else if (c == QLatin1Char('\r')) {
            escaped.append(QStringLiteral("\\r"));
        } else if (c == QLatin1Char('\t')) {
            escaped.append(QStringLiteral("\\t"));
        } else {
            escaped.append(QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16));
        }
    }
    return escaped;
}

} // namespace

void sessionLog(const QString& message) {
    const QString line =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" +0000 ") + oneLine(message) + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();

    // One open, write and close per line. Append mode puts every write at
    // the end even for another process; the lock keeps this process's
    // lines whole and lets only one writer rotate. Opening in append mode
    // creates a missing file, but never its folder, so logging before the
    // data folder exists loses the line.
    std::scoped_lock lock(logMutex);
    const QString path = DataFolder::filePath(QStringLiteral("session.log"));
    int fd = openForAppending(QFile::encodeName(path));
    if (fd < 0) {
        return;
    }
    fd = rotateIfFull(fd, path);
    if (fd < 0) {
        return;
    }
    writeAll(fd, bytes);
    ::close(fd);
    linkTold = false;
}
