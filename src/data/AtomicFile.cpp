#include "data/AtomicFile.h"

#include "data/DataLogging.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// Closes the descriptor however the read ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::unexpected<ReadFailure> refuse(const QString& path, ReadFailure::Kind kind, QString detail) {
    if (kind != ReadFailure::Kind::Missing) {
        qCWarning(lcData).noquote() << "not reading" << path + QStringLiteral(":") << detail;
    }
    return std::unexpected(ReadFailure{kind, std::move(detail)});
}

} // namespace

QString failureText(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return QStringLiteral("磁盘空间已满");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access) {
    // QSaveFile follows links itself and renames over whatever it finds at
    // the end; only a missing target (or a link that leads nowhere, whose
    // target it creates) and a regular file may be replaced. The caller
    // logs the refusal with its own context.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return QStringLiteral("不是普通文件（设备、管道或文件夹），未写入");
    }
    // Unbuffered, and every short write continued until it fails: through
    // its buffer QSaveFile loses the error of a write cut short (a full
    // disk, a file size limit) and commits the truncated file over the old
    // one as a success.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return errno != 0 ? failureText(errno) : file.errorString();
    }
    // On the temporary file, before it takes the name: a rewrite would
    // otherwise keep whatever mode the old file had.
    if (access == Access::Private &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return file.errorString();
    }
    for (qint64 written = 0; written < bytes.size();) {
        errno = 0;
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            const int error = errno;
            file.cancelWriting();
            return error != 0 ? failureText(error) : file.errorString();
        }
        written += count;
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        return error == ENOSPC || error == EDQUOT ? failureText(error) : file.errorString();
    }
    return std::nullopt;
}

std::expected<QByteArray, ReadFailure> read(const QString& path, qint64 maxBytes) {
    using Kind = ReadFailure::Kind;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting
    // for a writer; the type is then checked on what was actually opened.
    const QByteArray native = QFile::encodeName(path);
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        return refuse(path, error == ENOENT ? Kind::Missing : Kind::Unreadable, failureText(error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return refuse(path, Kind::Unreadable, failureText(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse(path, Kind::NotRegular, QStringLiteral("not a regular file"));
    }
    const auto tooLarge = [&] {
        return refuse(path, Kind::TooLarge, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    };
    if (info.st_size > maxBytes) {
        return tooLarge();
    }

    // The file may grow while it is read: never take more than the limit.
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                return tooLarge();
            }
            // One byte past the limit is enough to tell a file that grew.
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, filled + 65536)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return refuse(path, Kind::Unreadable, failureText(errno));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled > maxBytes) {
        return tooLarge();
    }
    bytes.resize(qsizetype(filled));
    return bytes;
}

std::optional<QString> readUtf8(const QString& path, qint64 maxBytes) {
    const auto bytes = read(path, maxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace AtomicFile
