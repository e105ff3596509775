#include "data/AtomicFile.h"

#include "data/DataLogging.h"
#include "data/FolderHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

QString notRegularText() {
    return QStringLiteral("不是普通文件（设备、管道或文件夹），未写入");
}

// The temporary file of one private write: closed, and removed unless it
// took the target's name, however the write ends.
class Temporary {
public:
    Temporary(int folder, QByteArray name, int fd)
        : folder_(folder), name_(std::move(name)), fd_(fd) {}
    ~Temporary() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!renamed_) {
            ::unlinkat(folder_, name_.constData(), 0);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Closing reports what a delayed write found (NFS, a full quota).
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    bool renameTo(const QByteArray& name) {
        renamed_ = ::renameat(folder_, name_.constData(), folder_, name.constData()) == 0;
        return renamed_;
    }

private:
    int folder_;
    QByteArray name_;
    int fd_;
    bool renamed_ = false;
};

// The program's own files: written into the folder reached without
// following links, as a new file renamed over the name. A link standing
// under the name is replaced by the file, never written through, so what it
// points to (a file elsewhere, or a name that does not exist yet) is left
// alone.
std::optional<QString> writePrivately(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    const auto folder = FolderHandle::open(target.path());
    if (!folder) {
        return folder.error();
    }
    const int dir = folder->fd();
    const QByteArray name = QFile::encodeName(target.fileName());
    bool replacesLink = false;
    struct stat info {};
    if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat led {};
        if (S_ISLNK(info.st_mode)) {
            // Refused as what it leads to would be, as read() refuses it.
            if (::fstatat(dir, name.constData(), &led, 0) == 0 && !S_ISREG(led.st_mode)) {
                return notRegularText();
            }
            replacesLink = true;
        } else if (!S_ISREG(info.st_mode)) {
            return notRegularText();
        }
    }

    int fd = -1;
    QByteArray temporaryName;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporaryName = '.' + name + '.' +
                        QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::openat(dir, temporaryName.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) {
            return failureText(errno);
        }
    }
    if (fd < 0) {
        return failureText(EEXIST);
    }
    Temporary temporary(dir, temporaryName, fd);
    // Exactly the owner's: a umask may have taken the owner's bits too.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        return failureText(errno);
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return failureText(count < 0 ? errno : EIO);
        }
        written += count;
    }
    // On disk before it takes the name: a crash then leaves the old file or
    // the new one, never an empty one.
    if (::fsync(fd) != 0 || !temporary.close()) {
        return failureText(errno);
    }
    if (!temporary.renameTo(name)) {
        return failureText(errno);
    }
    if (replacesLink) {
        qCWarning(lcData).noquote() << "replaced the symbolic link" << path
                                    << "with a file; what it pointed to was not written";
    }
    return std::nullopt;
}

} // namespace

QString failureText(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return QStringLiteral("磁盘空间已满");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access) {
    if (access == Access::Private) {
        return writePrivately(path, bytes);
    }
    // A document the user chose: QSaveFile follows a link there to the
    // user's own file, as an editor would. Only a missing target (or a link
    // that leads nowhere, whose target it creates) and a regular file may be
    // replaced. The caller logs the refusal with its own context.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return notRegularText();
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
