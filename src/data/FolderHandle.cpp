#include "data/FolderHandle.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

QString cannotOpen(const QString& path, int error) {
    return QStringLiteral("无法打开文件夹 %1：%2").arg(path, AtomicFile::failureText(error));
}

// Why `name` in `parent` could not be opened as a folder without following
// it, from what stands there.
QString whyNotOpened(int parent, const QByteArray& name, const QString& path, int error,
                     FolderHandle::Missing missing) {
    struct stat info {};
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return FolderHandle::linkRefusal(path);
        }
        if (!S_ISDIR(info.st_mode)) {
            return missing == FolderHandle::Missing::Create
                       ? QStringLiteral("无法创建文件夹 %1").arg(path)
                       : QStringLiteral("%1 不是文件夹").arg(path);
        }
    }
    return cannotOpen(path, error);
}

} // namespace

QString FolderHandle::linkRefusal(const QString& path) {
    return QStringLiteral("%1 是符号链接，程序不会经由链接改动文件").arg(path);
}

std::expected<FolderHandle, QString> FolderHandle::open(const QString& path, Missing missing) {
    const QString clean = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(DataFolder::path());
    const bool inside = clean == root || clean.startsWith(root + QLatin1Char('/'));
    if (!inside) {
        if (missing == Missing::Create && !QDir().mkpath(clean)) {
            return std::unexpected(QStringLiteral("无法创建文件夹 %1").arg(clean));
        }
        const int fd = ::open(QFile::encodeName(clean).constData(), folderFlags);
        if (fd < 0) {
            return std::unexpected(cannotOpen(clean, errno));
        }
        return FolderHandle(fd);
    }

    if (missing == Missing::Create && !DataFolder::ensureExists()) {
        return std::unexpected(QStringLiteral("无法创建文件夹 %1").arg(root));
    }
    FolderHandle folder(::open(QFile::encodeName(root).constData(), folderFlags));
    if (folder.fd_ < 0) {
        return std::unexpected(cannotOpen(root, errno));
    }
    QString reached = root;
    for (const QString& part : clean.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        if (missing == Missing::Create && ::mkdirat(folder.fd_, name.constData(), S_IRWXU) != 0 &&
            errno != EEXIST) {
            return std::unexpected(QStringLiteral("无法创建文件夹 %1：%2")
                                       .arg(reached, AtomicFile::failureText(errno)));
        }
        const int next = ::openat(folder.fd_, name.constData(), folderFlags | O_NOFOLLOW);
        if (next < 0) {
            return std::unexpected(whyNotOpened(folder.fd_, name, reached, errno, missing));
        }
        folder = FolderHandle(next);
    }
    return folder;
}

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
