#include "data/Preferences.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace Preferences {

std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("oskel"), QStringLiteral("Quillmere"));
}

QVariant value(const QString& key, const QVariant& fallback) {
    return open()->value(key, fallback);
}

namespace {

// The raw text of `key` in the top-level ("General") section of an INI file,
// or none when the line is not there.
std::optional<QString> rawText(const QString& fileName, const QString& key) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    const QRegularExpression keyLine(
        QStringLiteral(R"(^\s*%1\s*=(.*)$)").arg(QRegularExpression::escape(key)));
    bool topLevel = true;
    std::optional<QString> found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            topLevel = line == QLatin1String("[General]");
        } else if (topLevel) {
            if (const auto match = keyLine.match(line); match.hasMatch()) {
                found = match.captured(1).trimmed(); // the last one wins, as in QSettings
            }
        }
    }
    return found;
}

} // namespace

QString text(const QString& key) {
    const auto settings = open();
    const QVariant stored = settings->value(key);
    if (stored.typeId() != QMetaType::QStringList) {
        return stored.toString();
    }
    return rawText(settings->fileName(), key)
        .value_or(stored.toStringList().join(QLatin1Char(',')));
}

QString stringOr(const QString& key, const QString& fallback) {
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : fallback;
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
