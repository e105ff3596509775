/*
 * Gives the version set at build time, or 1.0.0 if empty.
 */
#include "app/AppVersion.h"

QString AppVersion::current() {
    static const QString version = [] {
        const QString built = QStringLiteral(QUILLMERE_VERSION);
        return built.isEmpty() ? QStringLiteral("1.0.0") : built;
    }();
    return version;
}
