#include "llm/DeepSeekClient.h"

#include "data/SessionLog.h"
#include "data/TextGraphemes.h"
#include "data/TextTrim.h"
#include "llm/LLMHttp.h"
#include "llm/LLMPrompts.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

LLMError badResponse() {
    return LLMError{DeepSeekError{DeepSeekError::Kind::BadResponse}};
}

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

// The JSON object cut out of a free-text reply, decoded as `Payload`.
template <typename Payload> std::expected<Payload, LLMError> decodeCutOut(const QString& reply) {
    const auto json = extractJSONPayload(reply);
    if (!json) {
        return std::unexpected(badResponse());
    }
    auto payload = Payload::fromJson(*json);
    if (!payload) {
        return std::unexpected(LLMError{payload.error()});
    }
    return std::move(*payload);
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
    : thinking_(thinking), effort_(effort), apiKey_(cleanKey(apiKey)) {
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

std::expected<QString, LLMError> DeepSeekClient::sendChat(const QString& systemPrompt,
                                                          const QString& userMessage,
                                                          const ChatOptions& options,
                                                          std::stop_token stop) const {
    if (apiKey_.isEmpty()) {
        return std::unexpected(LLMError{DeepSeekError{DeepSeekError::Kind::NoKey}});
    }
    if (!refusedAddress_.isEmpty()) {
        return std::unexpected(LLMError{DeepSeekError{.kind = DeepSeekError::Kind::InvalidAddress,
                                                      .address = refusedAddress_}});
    }
    const bool vendorThinking = isDeepSeekEndpoint_ && thinking_;
    QJsonObject body{
        {QStringLiteral("model"), model_},
        {QStringLiteral("stream"), false},
        {QStringLiteral("temperature"), options.temperature},
        {QStringLiteral("max_tokens"),
         vendorThinking ? std::max(options.maxTokens, 4096) : options.maxTokens},
        {QStringLiteral("messages"), LLMHttp::chatMessages(systemPrompt, userMessage)},
    };
    if (isDeepSeekEndpoint_) {
        body.insert(QStringLiteral("thinking"),
                    QJsonObject{{QStringLiteral("type"), thinking_ ? QStringLiteral("enabled")
                                                                   : QStringLiteral("disabled")}});
    }
    if (vendorThinking) {
        body.insert(QStringLiteral("reasoning_effort"), effort_);
    }
    if (options.requiresJSON) {
        body.insert(QStringLiteral("response_format"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}});
    }

    auto response = LLMHttp::postJSON(
        LLMHttp::appendingPath(baseURL_, QStringLiteral("chat/completions")), body, options.timeout,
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

std::expected<QList<TermResult>, LLMError>
DeepSeekClient::extractTerms(const QString& text, const QStringList& userTerms,
                             const QString& scene, std::stop_token stop) const {
    auto reply = sendChat(LLMPrompts::termExtractionPrompt(userTerms, scene), text,
                          {.maxTokens = 500,
                           .requiresJSON = true,
                           .temperature = 0.2,
                           .timeout = std::chrono::seconds(60)},
                          std::move(stop));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    auto payload = decodeCutOut<TermsPayload>(*reply);
    if (!payload) {
        return std::unexpected(payload.error());
    }
    if (payload->terms.empty()) {
        sessionLog(QStringLiteral("cloud llm empty, raw: ") + TextGraphemes::left(*reply, 150));
    }
    return std::move(payload->terms);
}

std::expected<QString, LLMError>
DeepSeekClient::correctSentence(const QString& sentence, const QStringList& userTerms,
                                const std::optional<QString>& context, const QString& scene,
                                std::stop_token stop) const {
    auto reply = sendChat(LLMPrompts::correctionPrompt(userTerms, scene),
                          LLMPrompts::correctionUserMessage(sentence, context),
                          {.maxTokens = 200,
                           .requiresJSON = false,
                           .temperature = 0.1,
                           .timeout = std::chrono::seconds(60)},
                          std::move(stop));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const QString corrected = reply->trimmed();
    if (corrected.isEmpty()) {
        return std::unexpected(badResponse());
    }
    return corrected;
}

std::expected<ChunkSummaryPayload, LLMError>
DeepSeekClient::summarizeChunk(const QString& chunkText, const QStringList& glossary,
                               const QString& scene, std::stop_token stop) const {
    auto reply = sendChat(LLMPrompts::chunkSummaryPrompt(glossary, scene), chunkText,
                          {.maxTokens = 1400,
                           .requiresJSON = true,
                           .temperature = 0.2,
                           .timeout = std::chrono::seconds(90)},
                          std::move(stop));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return decodeCutOut<ChunkSummaryPayload>(*reply);
}

std::expected<OverviewSummaryPayload, LLMError>
DeepSeekClient::summarizeOverview(const QString& chapterList, const QStringList& glossary,
                                  const QString& scene, std::stop_token stop) const {
    auto reply = sendChat(LLMPrompts::overviewSummaryPrompt(glossary, scene), chapterList,
                          {.maxTokens = 900,
                           .requiresJSON = true,
                           .temperature = 0.2,
                           .timeout = std::chrono::seconds(90)},
                          std::move(stop));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return decodeCutOut<OverviewSummaryPayload>(*reply);
}
