#include "data/Preferences.h"

namespace Preferences {

std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("oskel"), QStringLiteral("Quillmere"));
}

QVariant value(const QString& key, const QVariant& fallback) {
    return open()->value(key, fallback);
}

void setValue(const QString& key, const QVariant& value) {
    open()->setValue(key, value);
}

void remove(const QString& key) {
    open()->remove(key);
}

bool contains(const QString& key) {
    return open()->contains(key);
}

} // namespace Preferences
