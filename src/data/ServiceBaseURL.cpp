#include "data/ServiceBaseURL.h"

#include "data/Preferences.h"
#include "data/TextTrim.h"

namespace ServiceBaseURL {

QString builtInDefault() {
    return QStringLiteral(QUILLMERE_DEFAULT_SERVICE_BASE_URL);
}

std::optional<QUrl> normalize(const QString& raw) {
    QString value = raw.trimmed();
    if (value.isEmpty()) {
        value = builtInDefault();
    }
    value = TextTrim::trimmedSlashes(value);
    if (value.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> vendorServiceBaseURL() {
    return normalize(Preferences::text(QString::fromLatin1(preferenceKey)));
}

bool isPlaceholder(const QUrl& url) {
    const QString host = url.host().toLower();
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

bool isConfigured() {
    const bool named = !Preferences::text(QString::fromLatin1(preferenceKey)).trimmed().isEmpty() ||
                       !builtInDefault().trimmed().isEmpty();
    return named && !isPlaceholder(serviceBaseURL());
}

QUrl serviceBaseURL() {
    if (auto url = vendorServiceBaseURL()) {
        return *url;
    }
    return QUrl(QString::fromLatin1(loopbackFallback));
}

} // namespace ServiceBaseURL
