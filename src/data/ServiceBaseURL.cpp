#include "data/ServiceBaseURL.h"

#include "data/Preferences.h"

namespace ServiceBaseURL {

namespace {

QString trimSlashes(QString s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char('/')) {
        ++begin;
    }
    while (end > begin && s.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return s.mid(begin, end - begin);
}

} // namespace

QString builtInDefault() {
    return QStringLiteral(QUILLMERE_DEFAULT_SERVICE_BASE_URL);
}

std::optional<QUrl> normalize(const QString& raw) {
    QString value = raw.trimmed();
    if (value.isEmpty()) {
        value = builtInDefault();
    }
    value = trimSlashes(value.trimmed());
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
    return normalize(Preferences::value(QString::fromLatin1(preferenceKey)).toString());
}

QUrl serviceBaseURL() {
    if (auto url = vendorServiceBaseURL()) {
        return *url;
    }
    return QUrl(QString::fromLatin1(loopbackFallback));
}

} // namespace ServiceBaseURL
