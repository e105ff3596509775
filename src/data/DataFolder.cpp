#include "data/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace DataFolder {

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillmere");
}

QString filePath(const QString& name) {
    return path() + QLatin1Char('/') + name;
}

bool ensureExists() {
    return QDir().mkpath(path());
}

} // namespace DataFolder
