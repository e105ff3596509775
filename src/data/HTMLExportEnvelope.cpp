#include "data/HTMLExporter.h"
#include "data/JsonCoding.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace HTMLExporter {

QJsonObject ExportEnvelope::toJson() const {
    QJsonObject object{
        {QStringLiteral("exportedAt"), JsonCoding::formatDate(exportedAt)},
        {QStringLiteral("scene"), scene},
        {QStringLiteral("session"), session.toJson()},
    };
    if (summary) {
        object.insert(QStringLiteral("summary"), summary->toJson());
    }
    return object;
}

QString dataBlockJSON(const ExportEnvelope& envelope) {
    // QJsonObject keeps its keys sorted, so the compact form is the sorted one.
    const QByteArray bytes = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (bytes.isEmpty() || decoder.hasError()) {
        return QStringLiteral("{}");
    }
    // Inside a script element "</" could close it, and "<!--" would switch the
    // parser into the escaped state in which "</script>" no longer closes
    // anything. Both only ever occur inside JSON strings, where the escaped
    // forms read back as the same characters.
    text.replace(QLatin1String("<!--"), QLatin1String("\\u003c!--"));
    text.replace(QLatin1String("</"), QLatin1String("<\\/"));
    // Qt's own JSON reader drops a raw U+FEFF (the byte-order mark) even
    // inside a string; escaped, every reader keeps it.
    text.replace(QChar(0xFEFF), QLatin1String("\\ufeff"));
    return text;
}

} // namespace HTMLExporter
