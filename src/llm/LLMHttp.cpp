#include "llm/LLMHttp.h"

#include <QJsonArray>
#include <QJsonParseError>

namespace LLMHttp {

QUrl appendingPath(const QUrl& base, const QString& component) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    url.setPath(path + component);
    return url;
}

std::expected<HttpClient::Response, HttpClient::Error>
postJSON(const QUrl& url, const QJsonObject& body, std::chrono::seconds timeout,
         std::vector<std::pair<QByteArray, QByteArray>> extraHeaders, std::stop_token stop) {
    HttpClient::Request request{
        .method = "POST",
        .url = url,
        .headers = {{"Content-Type", "application/json"}},
        .body = QJsonDocument(body).toJson(QJsonDocument::Compact),
        .totalTimeout = timeout,
        .followRedirects = false,
        .maxBodyBytes = maxReplyBytes,
    };
    for (auto& header : extraHeaders) {
        request.headers.push_back(std::move(header));
    }
    return HttpClient::perform(request, std::move(stop));
}

std::expected<QJsonDocument, JsonDecodeError> parseBody(const QByteArray& body) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(JsonDecodeError{.kind = JsonDecodeError::Kind::InvalidJSON,
                                               .detail = error.errorString()});
    }
    return doc;
}

QJsonArray chatMessages(const QString& systemPrompt, const QString& userMessage) {
    return QJsonArray{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                    {QStringLiteral("content"), systemPrompt}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                    {QStringLiteral("content"), userMessage}},
    };
}

} // namespace LLMHttp
