#include "platform/BundleResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace BundleResources {

QString resourcesDir() {
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/quillmere"));
        if (QFileInfo(beside).isDir()) {
            return beside;
        }
    }
    return QStringLiteral(QUILLMERE_BUILD_RESOURCES_DIR);
}

} // namespace BundleResources
