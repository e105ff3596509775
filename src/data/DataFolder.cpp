#include "data/DataFolder.h"

#include "data/DataLogging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace DataFolder {

namespace {

constexpr mode_t othersBits = S_IRWXG | S_IRWXO;

// mkpath makes the parents as the umask says; the last folder is made by
// hand so that it is never open to others, not even for a moment.
bool makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(QFileInfo(folder).path())) {
        return false;
    }
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return false;
    }
    return QFileInfo(folder).isDir();
}

// True when the entry had to be changed (and was).
bool tighten(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode) ||
        (info.st_mode & othersBits) == 0) {
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return false;
    }
    return ::chmod(native.constData(), info.st_mode & 07777 & ~othersBits) == 0;
}

} // namespace

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillmere");
}

QString filePath(const QString& name) {
    return path() + QLatin1Char('/') + name;
}

bool ensureExists() {
    return makePrivateFolder(path());
}

int tightenAccess(Depth depth) {
    const QString root = path();
    if (!QFileInfo(root).isDir()) {
        return 0;
    }
    int changed = tighten(root) ? 1 : 0;
    // The iterator does not descend through links to folders.
    QDirIterator entries(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        depth == Depth::Everything ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (entries.hasNext()) {
        if (tighten(entries.next())) {
            ++changed;
        }
    }
    if (changed > 0) {
        qCInfo(lcData) << "took the access of others away from" << changed
                       << "entries of the data folder";
    }
    return changed;
}

} // namespace DataFolder
