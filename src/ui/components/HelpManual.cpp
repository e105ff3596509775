/*
 * Builds the manual's address from the service base and words the menu entries that open it.
 */
#include "ui/components/HelpManual.h"

#include "data/ServiceBaseURL.h"

namespace HelpManual {

QUrl url(const QUrl& base) {
    QUrl url = base;
    QString path = url.path();
    // Both "/app" and "/app/" become "/app/manual.html".
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    url.setPath(path + QStringLiteral("manual.html"));
    return url;
}

std::optional<QUrl> url() {
    if (!ServiceBaseURL::isConfigured()) {
        return std::nullopt;
    }
    return url(ServiceBaseURL::serviceBaseURL());
}

QString entryTitle(const QString& title, bool available) {
    if (available) {
        return title;
    }
    QString plain = title;
    // The ellipsis is one UTF-16 unit, so chopping one removes all of it.
    if (plain.endsWith(QChar(0x2026))) {
        plain.chop(1);
    }
    return plain + QStringLiteral("（此版本未配置）");
}

} // namespace HelpManual
