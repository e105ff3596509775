#pragma once

#include "data/Preferences.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsFile {

// Replaces the settings file with `lines`, as a person editing it by hand
// would leave it; the next read of a preference sees them.
inline bool writeByHand(const QByteArray& lines) {
    const QString path = Preferences::open()->fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(lines) != lines.size()) {
        return false;
    }
    file.close();
    return true;
}

} // namespace SettingsFile
