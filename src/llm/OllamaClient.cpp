#include "llm/OllamaClient.h"

#include "data/SessionLog.h"
#include "data/TextGraphemes.h"
#include "llm/LLMHttp.h"
#include "llm/LLMPrompts.h"

#include <QJsonArray>

namespace {

LLMError badResponse() {
    return LLMError{OllamaError{OllamaError::Kind::BadResponse}};
}

QJsonObject typed(const char* type) {
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

QJsonObject objectSchema(const QJsonObject& properties, const QStringList& required) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

QJsonObject arrayOf(const QJsonObject& items) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                       {QStringLiteral("items"), items}};
}

// The schema forces a bare JSON object, so the message text is decoded as it
// is, without cutting anything out.
template <typename Payload> std::expected<Payload, LLMError> decodeContent(const QString& content) {
    auto payload = Payload::fromJson(content.toUtf8());
    if (!payload) {
        return std::unexpected(LLMError{payload.error()});
    }
    return std::move(*payload);
}

} // namespace

const QStringList& suggestedOllamaModels() {
    static const QStringList models{QStringLiteral("qwen3.5:4b"), QStringLiteral("qwen2.5:7b"),
                                    QStringLiteral("qwen3:4b")};
    return models;
}

const QUrl& defaultOllamaBaseURL() {
    static const QUrl url(QStringLiteral("http://127.0.0.1:11434"));
    return url;
}

OllamaClient::OllamaClient(const QString& model, const QUrl& baseURL)
    : baseURL_(baseURL), model_(model.trimmed()) {
    if (model_.isEmpty()) {
        model_ = QString::fromLatin1(fallbackModel);
    }
}

QJsonObject OllamaClient::termsSchema() {
    const QJsonObject term = objectSchema(
        {{QStringLiteral("term"), typed("string")},
         {QStringLiteral("expansion"), typed("string")},
         {QStringLiteral("explanation"), typed("string")}},
        {QStringLiteral("term"), QStringLiteral("expansion"), QStringLiteral("explanation")});
    return objectSchema({{QStringLiteral("terms"), arrayOf(term)}}, {QStringLiteral("terms")});
}

QJsonObject OllamaClient::chunkSchema() {
    const QJsonObject section = objectSchema(
        {{QStringLiteral("title"), typed("string")},
         {QStringLiteral("summary"), typed("string")},
         {QStringLiteral("points"), arrayOf(typed("string"))}},
        {QStringLiteral("title"), QStringLiteral("summary"), QStringLiteral("points")});
    const QJsonObject replacement = objectSchema(
        {{QStringLiteral("wrong"), typed("string")}, {QStringLiteral("right"), typed("string")}},
        {QStringLiteral("wrong"), QStringLiteral("right")});
    return objectSchema({{QStringLiteral("sections"), arrayOf(section)},
                         {QStringLiteral("replacements"), arrayOf(replacement)}},
                        {QStringLiteral("sections"), QStringLiteral("replacements")});
}

QJsonObject OllamaClient::overviewSchema() {
    return objectSchema(
        {{QStringLiteral("title"), typed("string")},
         {QStringLiteral("overview"), typed("string")},
         {QStringLiteral("takeaways"), arrayOf(typed("string"))}},
        {QStringLiteral("title"), QStringLiteral("overview"), QStringLiteral("takeaways")});
}

bool OllamaClient::isAvailable(std::stop_token stop) const {
    const ModelList list = listModels(baseURL_, std::move(stop));
    return list.reachable && isModelInstalled(model_, list.names);
}

std::expected<QString, LLMError> OllamaClient::chat(const QString& systemPrompt,
                                                    const QString& userMessage,
                                                    const ChatOptions& options,
                                                    std::stop_token stop) const {
    QJsonObject body{
        {QStringLiteral("model"), model_},
        {QStringLiteral("stream"), false},
        {QStringLiteral("keep_alive"), QStringLiteral("10m")},
        {QStringLiteral("options"),
         QJsonObject{{QStringLiteral("temperature"), options.temperature},
                     {QStringLiteral("num_ctx"), 4096},
                     {QStringLiteral("num_predict"), options.numPredict}}},
        {QStringLiteral("messages"), LLMHttp::chatMessages(systemPrompt, userMessage)},
    };
    if (options.format) {
        body.insert(QStringLiteral("format"), *options.format);
    }
    auto response = LLMHttp::postJSON(LLMHttp::appendingPath(baseURL_, QStringLiteral("api/chat")),
                                      body, options.timeout, {}, std::move(stop));
    if (!response) {
        return std::unexpected(LLMError{response.error()});
    }
    if (response->status != 200) {
        return std::unexpected(LLMError{
            OllamaError{.kind = OllamaError::Kind::BadResponse, .status = response->status}});
    }
    auto doc = LLMHttp::parseBody(response->body);
    if (!doc) {
        return std::unexpected(LLMError{doc.error()});
    }
    const QJsonValue message = doc->object().value(QLatin1String("message"));
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!doc->isObject() || !message.isObject() || !content.isString()) {
        return std::unexpected(badResponse());
    }
    return content.toString();
}

std::expected<QList<TermResult>, LLMError> OllamaClient::extractTerms(const QString& text,
                                                                      const QStringList& userTerms,
                                                                      const QString& scene,
                                                                      std::stop_token stop) const {
    auto content = chat(LLMPrompts::termExtractionPrompt(userTerms, scene), text,
                        {.format = termsSchema(),
                         .temperature = 0.2,
                         .numPredict = 500,
                         .timeout = std::chrono::seconds(60)},
                        std::move(stop));
    if (!content) {
        return std::unexpected(content.error());
    }
    auto payload = decodeContent<TermsPayload>(*content);
    if (!payload) {
        return std::unexpected(payload.error());
    }
    if (payload->terms.empty()) {
        sessionLog(QStringLiteral("llm empty, raw: ") + TextGraphemes::left(*content, 150));
    }
    return std::move(payload->terms);
}

std::expected<QString, LLMError>
OllamaClient::correctSentence(const QString& sentence, const QStringList& userTerms,
                              const std::optional<QString>& context, const QString& scene,
                              std::stop_token stop) const {
    auto content = chat(LLMPrompts::correctionPrompt(userTerms, scene),
                        LLMPrompts::correctionUserMessage(sentence, context),
                        {.format = std::nullopt,
                         .temperature = 0.1,
                         .numPredict = 200,
                         .timeout = std::chrono::seconds(60)},
                        std::move(stop));
    if (!content) {
        return std::unexpected(content.error());
    }
    const QString corrected = content->trimmed();
    if (corrected.isEmpty()) {
        return std::unexpected(badResponse());
    }
    return corrected;
}

std::expected<ChunkSummaryPayload, LLMError>
OllamaClient::summarizeChunk(const QString& chunkText, const QStringList& glossary,
                             const QString& scene, std::stop_token stop) const {
    auto content = chat(LLMPrompts::chunkSummaryPrompt(glossary, scene), chunkText,
                        {.format = chunkSchema(),
                         .temperature = 0.2,
                         .numPredict = 900,
                         .timeout = std::chrono::seconds(90)},
                        std::move(stop));
    if (!content) {
        return std::unexpected(content.error());
    }
    return decodeContent<ChunkSummaryPayload>(*content);
}

std::expected<OverviewSummaryPayload, LLMError>
OllamaClient::summarizeOverview(const QString& chapterList, const QStringList& glossary,
                                const QString& scene, std::stop_token stop) const {
    auto content = chat(LLMPrompts::overviewSummaryPrompt(glossary, scene), chapterList,
                        {.format = overviewSchema(),
                         .temperature = 0.2,
                         .numPredict = 700,
                         .timeout = std::chrono::seconds(90)},
                        std::move(stop));
    if (!content) {
        return std::unexpected(content.error());
    }
    return decodeContent<OverviewSummaryPayload>(*content);
}
