#include "update/InfoPlist.h"

#include <QFile>
#include <QXmlStreamReader>

namespace InfoPlist {

namespace {

constexpr qint64 maxBytes = 4 * 1024 * 1024;

} // namespace

std::optional<std::map<QString, std::optional<QString>>> readTopLevel(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
        return std::nullopt;
    }
    return parseTopLevel(file.read(maxBytes));
}

std::optional<std::map<QString, std::optional<QString>>> parseTopLevel(const QByteArray& xmlText) {
    QXmlStreamReader xml(xmlText);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist") ||
        !xml.readNextStartElement() || xml.name() != QLatin1String("dict")) {
        return std::nullopt;
    }
    std::map<QString, std::optional<QString>> entries;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            return std::nullopt;
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) {
            return std::nullopt;
        }
        if (xml.name() == QLatin1String("string")) {
            entries[key] = xml.readElementText();
        } else {
            xml.skipCurrentElement();
            entries[key] = std::nullopt;
        }
    }
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        return std::nullopt;
    }
    return entries;
}

} // namespace InfoPlist
