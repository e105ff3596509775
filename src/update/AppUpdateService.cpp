#include "update/AppUpdateService.h"

#include "data/ServiceBaseURL.h"
#include "data/TextGraphemes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

AppUpdateService::AppUpdateService() : AppUpdateService(ServiceBaseURL::serviceBaseURL()) {}

AppUpdateService::AppUpdateService(QUrl serverBaseURL,
                                   std::shared_ptr<const AppUpdateTransport> transport)
    : serverBaseURL_(std::move(serverBaseURL)), transport_(std::move(transport)) {
    if (!transport_) {
        transport_ = std::make_shared<URLSessionUpdateTransport>();
    }
}

namespace {

QUrl appendingPath(QUrl base, const QString& relative) {
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    base.setPath(path + relative);
    return base;
}

std::optional<QString> textValue(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// A version the views can show on one short line.
std::optional<SemanticVersion> boundedVersion(const QString& text) {
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.size() > AppUpdateService::maxVersionLength ||
        std::ranges::any_of(trimmed, [](QChar c) { return !c.isPrint() || c.isSpace(); })) {
        return std::nullopt;
    }
    return SemanticVersion::parse(text);
}

QString boundedNotes(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= AppUpdateService::maxReleaseNotesLength) {
        return trimmed;
    }
    const auto cut = TextGraphemes::cutAfter(trimmed, AppUpdateService::maxReleaseNotesLength);
    return cut ? trimmed.first(*cut) + QChar(0x2026) : trimmed;
}

} // namespace

std::expected<UpdateCheckResult, UpdateError> AppUpdateService::check(const QString& currentVersion,
                                                                      std::stop_token stop) const {
    const SemanticVersion current =
        SemanticVersion::parse(currentVersion).value_or(SemanticVersion{{1, 0, 0}, {}});
    const QUrl url = appendingPath(serverBaseURL_, QStringLiteral("api/public/config"));
    const auto body = transport_->fetchData(url, stop);
    if (!body) {
        return std::unexpected(body.error());
    }
    auto manifest = parseManifest(*body, serverBaseURL_);
    if (!manifest) {
        return std::unexpected(manifest.error());
    }
    if (manifest->version > current) {
        return UpdateCheckResult::updateAvailable(current, std::move(*manifest));
    }
    return UpdateCheckResult::upToDate(current);
}

std::expected<AppReleaseManifest, UpdateError>
AppUpdateService::parseManifest(const QByteArray& body, const QUrl& baseURL) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::unexpected(UpdateError::invalidManifest());
    }
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QLatin1String("ok"));
    if (!ok.isBool() || !ok.toBool()) {
        return std::unexpected(UpdateError::invalidManifest());
    }
    const auto versionText = textValue(object, "latest_version");
    const auto version = versionText ? boundedVersion(*versionText) : std::nullopt;
    if (!version) {
        return std::unexpected(UpdateError::invalidManifest());
    }

    AppReleaseManifest manifest;
    manifest.version = *version;
    const QString download =
        textValue(object, "download_url")
            .value_or(QStringLiteral("./downloads/") + downloadFileName(*version));
    const auto downloadURL = resolveDownloadURL(download, baseURL);
    if (!downloadURL) {
        return std::unexpected(UpdateError::invalidManifest());
    }
    manifest.downloadURL = *downloadURL;

    if (const auto full = textValue(object, "full_download_url");
        full && !full->trimmed().isEmpty()) {
        manifest.fullDownloadURL = resolveDownloadURL(*full, baseURL);
    }
    manifest.releaseNotes = boundedNotes(textValue(object, "release_notes").value_or(QString()));
    if (const auto digest = textValue(object, "dmg_sha256")) {
        const QString normalized = digest->trimmed().toLower();
        if (normalized.size() == 64) {
            manifest.expectedSHA256 = normalized;
        }
    }
    // Only a whole, positive number that a double holds exactly counts; any
    // other value is ignored like a malformed digest.
    if (const QJsonValue size = object.value(QLatin1String("dmg_size")); size.isDouble()) {
        const double bytes = size.toDouble();
        if (bytes >= 1 && bytes <= 9007199254740992.0 && bytes == std::floor(bytes)) {
            manifest.expectedSize = std::int64_t(bytes);
        }
    }
    return manifest;
}

std::optional<QUrl> AppUpdateService::resolveDownloadURL(const QString& input,
                                                         const QUrl& baseURL) {
    QString text = input.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"))) {
        const QUrl absolute(text, QUrl::StrictMode);
        if (!absolute.isValid() || absolute.host().isEmpty()) {
            return std::nullopt;
        }
        return absolute;
    }
    while (text.startsWith(QLatin1String("./"))) {
        text.remove(0, 2);
    }
    while (text.startsWith(QLatin1Char('/'))) {
        text.remove(0, 1);
    }
    if (text.isEmpty()) {
        return baseURL;
    }
    // Anything that is not an http(s) address as written is a path under the
    // base, even when it looks like it has a scheme of its own ("HTTPS://...",
    // "javascript:...").
    const QUrl relative(QStringLiteral("./") + text, QUrl::StrictMode);
    if (!relative.isValid()) {
        return std::nullopt;
    }
    const QUrl base = appendingPath(baseURL, QString());
    const QUrl resolved = base.resolved(relative);
    if (!resolved.isValid()) {
        return std::nullopt;
    }
    return resolved;
}
