#include "llm/DeepSeekClient.h"

#include "data/TextTrim.h"
#include "llm/LLMHttp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// A key pasted with a line break (or any other control character) would
// otherwise end up in the header; the HTTP layer drops CR and LF too, but the
// key should be clean before it is used anywhere.
QByteArray cleanKey(const QString& key) {
    QString clean = key;
    clean.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return clean.trimmed().toUtf8();
}

} // namespace

std::optional<QUrl> DeepSeekClient::resolveBaseURL(const QString& text, const QUrl& defaultBase) {
    const QString trimmed = TextTrim::trimmedSlashes(text);
    if (trimmed.isEmpty()) {
        return defaultBase;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

DeepSeekClient::DeepSeekClient(const QString& apiKey, const QString& baseURL, const QString& model,
                               bool thinking, const QString& effort, const QUrl& defaultBase)
    : ChatLLMClient(JSONAnswer::InFreeText, QStringLiteral("cloud llm empty, raw: ")),
      thinking_(thinking), effort_(effort), apiKey_(cleanKey(apiKey)) {
    if (auto resolved = resolveBaseURL(baseURL, defaultBase)) {
        baseURL_ = std::move(*resolved);
    } else {
        refusedAddress_ = baseURL;
    }
    const QString host = baseURL_.host();
    isDeepSeekEndpoint_ = !host.isEmpty() && host.toLower().contains(QLatin1String("deepseek"));
    model_ = model.trimmed();
    if (model_.isEmpty()) {
        model_ = QString::fromLatin1(defaultModel);
    }
}

bool DeepSeekClient::isAvailable(std::stop_token) const {
    return !apiKey_.isEmpty() && refusedAddress_.isEmpty();
}

LLMError DeepSeekClient::badResponse() const {
    return LLMError{DeepSeekError{DeepSeekError::Kind::BadResponse}};
}

std::expected<QString, LLMError> DeepSeekClient::chat(const ChatRequest& request,
                                                      std::stop_token stop) const {
    if (apiKey_.isEmpty()) {
        return std::unexpected(LLMError{DeepSeekError{DeepSeekError::Kind::NoKey}});
    }
    if (!refusedAddress_.isEmpty()) {
        return std::unexpected(LLMError{DeepSeekError{.kind = DeepSeekError::Kind::InvalidAddress,
                                                      .address = refusedAddress_}});
    }
    int maxTokens = 0;
    switch (request.operation) {
    case Operation::TermExtraction:
        maxTokens = 500;
        break;
    case Operation::Correction:
        maxTokens = 200;
        break;
    case Operation::ChunkSummary:
        maxTokens = 1400;
        break;
    case Operation::OverviewSummary:
        maxTokens = 900;
        break;
    }
    const bool vendorThinking = isDeepSeekEndpoint_ && thinking_;
    QJsonObject body{
        {QStringLiteral("model"), model_},
        {QStringLiteral("stream"), false},
        {QStringLiteral("temperature"), request.temperature},
        {QStringLiteral("max_tokens"), vendorThinking ? std::max(maxTokens, 4096) : maxTokens},
        {QStringLiteral("messages"),
         LLMHttp::chatMessages(request.systemPrompt, request.userMessage)},
    };
    if (isDeepSeekEndpoint_) {
        body.insert(QStringLiteral("thinking"),
                    QJsonObject{{QStringLiteral("type"), thinking_ ? QStringLiteral("enabled")
                                                                   : QStringLiteral("disabled")}});
    }
    if (vendorThinking) {
        body.insert(QStringLiteral("reasoning_effort"), effort_);
    }
    // Corrections answer in plain text.
    if (request.operation != Operation::Correction) {
        body.insert(QStringLiteral("response_format"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}});
    }

    auto response = LLMHttp::postJSON(
        LLMHttp::appendingPath(baseURL_, QStringLiteral("chat/completions")), body, request.timeout,
        {{"Authorization", "Bearer " + apiKey_}}, std::move(stop));
    if (!response) {
        return std::unexpected(LLMError{response.error()});
    }
    if (response->status != 200) {
        return std::unexpected(LLMError{
            DeepSeekError{.kind = DeepSeekError::Kind::BadResponse, .status = response->status}});
    }
    auto doc = LLMHttp::parseBody(response->body);
    if (!doc) {
        return std::unexpected(LLMError{doc.error()});
    }
    const QJsonArray choices = doc->object().value(QLatin1String("choices")).toArray();
    if (!doc->isObject() || choices.isEmpty() || !choices.first().isObject()) {
        return std::unexpected(badResponse());
    }
    const QJsonValue message = choices.first().toObject().value(QLatin1String("message"));
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!message.isObject() || !content.isString()) {
        return std::unexpected(badResponse());
    }
    return content.toString();
}
