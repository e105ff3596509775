#include "llm/ChatLLMClient.h"

#include "data/SessionLog.h"
#include "data/TextGraphemes.h"
#include "llm/LLMLogging.h"
#include "llm/LLMPrompts.h"

#include <utility>

namespace {

const char* operationName(ChatLLMClient::Operation operation) {
    switch (operation) {
    case ChatLLMClient::Operation::TermExtraction:
        return "term extraction";
    case ChatLLMClient::Operation::Correction:
        return "correction";
    case ChatLLMClient::Operation::ChunkSummary:
        return "chunk summary";
    case ChatLLMClient::Operation::OverviewSummary:
        return "overview summary";
    }
    return "request";
}

// The error as it may go into the system log: an address refused as typed
// could carry credentials, so only the kind of that failure is named.
QString loggable(const LLMError& error) {
    if (const auto* own = error.as<DeepSeekError>();
        own != nullptr && own->kind == DeepSeekError::Kind::InvalidAddress) {
        return QStringLiteral("unusable address");
    }
    return error.description();
}

} // namespace

ChatLLMClient::ChatLLMClient(JSONAnswer jsonAnswer, QString emptyTermsLogLead)
    : jsonAnswer_(jsonAnswer), emptyTermsLogLead_(std::move(emptyTermsLogLead)) {}

std::unexpected<LLMError> ChatLLMClient::failed(Operation operation, LLMError error) {
    // A stop asked for by the caller is no failure.
    if (!error.isCancellation()) {
        qCInfo(lcLLM).noquote() << operationName(operation) << "failed:" << loggable(error);
    }
    return std::unexpected(std::move(error));
}

template <typename Payload>
std::expected<Payload, LLMError> ChatLLMClient::decode(Operation operation,
                                                       const QString& reply) const {
    QByteArray json;
    if (jsonAnswer_ == JSONAnswer::InFreeText) {
        auto cutOut = extractJSONPayload(reply);
        if (!cutOut) {
            return failed(operation, badResponse());
        }
        json = std::move(*cutOut);
    } else {
        json = reply.toUtf8();
    }
    auto payload = Payload::fromJson(json);
    if (!payload) {
        return failed(operation, LLMError{payload.error()});
    }
    return std::move(*payload);
}

std::expected<QList<TermResult>, LLMError> ChatLLMClient::extractTerms(const QString& text,
                                                                       const QStringList& userTerms,
                                                                       const QString& scene,
                                                                       std::stop_token stop) const {
    const ChatRequest request{.operation = Operation::TermExtraction,
                              .systemPrompt = LLMPrompts::termExtractionPrompt(userTerms, scene),
                              .userMessage = text,
                              .temperature = 0.2,
                              .timeout = std::chrono::seconds(60)};
    auto reply = chat(request, std::move(stop));
    if (!reply) {
        return failed(request.operation, reply.error());
    }
    auto payload = decode<TermsPayload>(request.operation, *reply);
    if (!payload) {
        return std::unexpected(std::move(payload.error()));
    }
    if (payload->terms.empty()) {
        sessionLog(emptyTermsLogLead_ + TextGraphemes::left(*reply, 150));
    }
    return std::move(payload->terms);
}

std::expected<QString, LLMError>
ChatLLMClient::correctSentence(const QString& sentence, const QStringList& userTerms,
                               const std::optional<QString>& context, const QString& scene,
                               std::stop_token stop) const {
    const ChatRequest request{.operation = Operation::Correction,
                              .systemPrompt = LLMPrompts::correctionPrompt(userTerms, scene),
                              .userMessage = LLMPrompts::correctionUserMessage(sentence, context),
                              .temperature = 0.1,
                              .timeout = std::chrono::seconds(60)};
    auto reply = chat(request, std::move(stop));
    if (!reply) {
        return failed(request.operation, reply.error());
    }
    const QString corrected = reply->trimmed();
    if (corrected.isEmpty()) {
        return failed(request.operation, badResponse());
    }
    return corrected;
}

std::expected<ChunkSummaryPayload, LLMError>
ChatLLMClient::summarizeChunk(const QString& chunkText, const QStringList& glossary,
                              const QString& scene, std::stop_token stop) const {
    const ChatRequest request{.operation = Operation::ChunkSummary,
                              .systemPrompt = LLMPrompts::chunkSummaryPrompt(glossary, scene),
                              .userMessage = chunkText,
                              .temperature = 0.2,
                              .timeout = std::chrono::seconds(90)};
    auto reply = chat(request, std::move(stop));
    if (!reply) {
        return failed(request.operation, reply.error());
    }
    return decode<ChunkSummaryPayload>(request.operation, *reply);
}

std::expected<OverviewSummaryPayload, LLMError>
ChatLLMClient::summarizeOverview(const QString& chapterList, const QStringList& glossary,
                                 const QString& scene, std::stop_token stop) const {
    const ChatRequest request{.operation = Operation::OverviewSummary,
                              .systemPrompt = LLMPrompts::overviewSummaryPrompt(glossary, scene),
                              .userMessage = chapterList,
                              .temperature = 0.2,
                              .timeout = std::chrono::seconds(90)};
    auto reply = chat(request, std::move(stop));
    if (!reply) {
        return failed(request.operation, reply.error());
    }
    return decode<OverviewSummaryPayload>(request.operation, *reply);
}
