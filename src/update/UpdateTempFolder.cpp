#include "update/UpdateTempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateTempFolder {

namespace {

QString systemMessage(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

std::expected<void, QString> makePrivateFolder(const QString& path, bool mustBeNew) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), S_IRWXU) == 0) {
        // The umask cannot widen the mode, but be explicit about it.
        ::chmod(native.constData(), S_IRWXU);
        return {};
    }
    const int error = errno;
    if (error != EEXIST || mustBeNew) {
        return std::unexpected(systemMessage(path, error));
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        return std::unexpected(systemMessage(path, errno));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return std::unexpected(systemMessage(path, EPERM));
    }
    if ((info.st_mode & 0777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0) {
        return std::unexpected(systemMessage(path, errno));
    }
    return {};
}

std::expected<QString, QString> path() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        return std::unexpected(QStringLiteral("没有可用的缓存目录"));
    }
    const QString parent = cache + QStringLiteral("/Quillmere");
    if (!QDir().mkpath(parent)) {
        return std::unexpected(QStringLiteral("无法创建文件夹：%1").arg(parent));
    }
    const QString folder = parent + QStringLiteral("/tmp");
    if (auto made = makePrivateFolder(folder, false); !made) {
        return std::unexpected(made.error());
    }
    return folder;
}

} // namespace UpdateTempFolder
