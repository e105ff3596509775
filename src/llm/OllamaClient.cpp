#include "llm/OllamaClient.h"

#include "llm/LLMHttp.h"

#include <QJsonArray>

namespace {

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
    : ChatLLMClient(JSONAnswer::Bare, QStringLiteral("llm empty, raw: ")), baseURL_(baseURL),
      model_(model.trimmed()) {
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

LLMError OllamaClient::badResponse() const {
    return LLMError{OllamaError{OllamaError::Kind::BadResponse}};
}

std::expected<QString, LLMError> OllamaClient::chat(const ChatRequest& request,
                                                    std::stop_token stop) const {
    int numPredict = 0;
    std::optional<QJsonObject> format;
    switch (request.operation) {
    case Operation::TermExtraction:
        numPredict = 500;
        format = termsSchema();
        break;
    case Operation::Correction:
        // Corrections answer in plain text.
        numPredict = 200;
        break;
    case Operation::ChunkSummary:
        numPredict = 900;
        format = chunkSchema();
        break;
    case Operation::OverviewSummary:
        numPredict = 700;
        format = overviewSchema();
        break;
    }
    QJsonObject body{
        {QStringLiteral("model"), model_},
        {QStringLiteral("stream"), false},
        {QStringLiteral("keep_alive"), QStringLiteral("10m")},
        {QStringLiteral("options"),
         QJsonObject{{QStringLiteral("temperature"), request.temperature},
                     {QStringLiteral("num_ctx"), 4096},
                     {QStringLiteral("num_predict"), numPredict}}},
        {QStringLiteral("messages"),
         LLMHttp::chatMessages(request.systemPrompt, request.userMessage)},
    };
    if (format) {
        body.insert(QStringLiteral("format"), *format);
    }
    auto response = LLMHttp::postJSON(LLMHttp::appendingPath(baseURL_, QStringLiteral("api/chat")),
                                      body, request.timeout, {}, std::move(stop));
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
