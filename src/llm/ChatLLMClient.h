#pragma once

#include "llm/LLMClient.h"

#include <QString>

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>

// The four requests both back ends serve, each one path: build the prompts,
// send one chat exchange, decode the answer, map what went wrong. A back end
// adds only its transport: the request body, the endpoint, its headers and
// its own error for an answer of the wrong shape.
class ChatLLMClient : public LLMClient {
public:
    std::expected<QList<TermResult>, LLMError> extractTerms(const QString& text,
                                                            const QStringList& userTerms,
                                                            const QString& scene,
                                                            std::stop_token stop) const final;
    std::expected<QString, LLMError> correctSentence(const QString& sentence,
                                                     const QStringList& userTerms,
                                                     const std::optional<QString>& context,
                                                     const QString& scene,
                                                     std::stop_token stop) const final;
    std::expected<ChunkSummaryPayload, LLMError> summarizeChunk(const QString& chunkText,
                                                                const QStringList& glossary,
                                                                const QString& scene,
                                                                std::stop_token stop) const final;
    std::expected<OverviewSummaryPayload, LLMError>
    summarizeOverview(const QString& chapterList, const QStringList& glossary, const QString& scene,
                      std::stop_token stop) const final;

    // Which request a chat exchange serves; a transport picks its token limit
    // and how it asks for a JSON answer from this.
    enum class Operation { TermExtraction, Correction, ChunkSummary, OverviewSummary };

protected:
    struct ChatRequest {
        Operation operation = Operation::Correction;
        QString systemPrompt{};
        QString userMessage{};
        double temperature = 0.2;
        std::chrono::seconds timeout{60};
    };

    // How a JSON answer arrives from the back end.
    enum class JSONAnswer {
        // Possibly wrapped in prose or a fence: the object is cut out first.
        InFreeText,
        // Forced bare by a schema: the message text is decoded as it is.
        Bare,
    };

    // `emptyTermsLogLead` starts the session-log line written when a term
    // request comes back with an empty list.
    ChatLLMClient(JSONAnswer jsonAnswer, QString emptyTermsLogLead);

    // One exchange: the reply's message text, unchanged.
    virtual std::expected<QString, LLMError> chat(const ChatRequest& request,
                                                  std::stop_token stop) const = 0;
    // The back end's own error for an answer of the wrong shape.
    virtual LLMError badResponse() const = 0;

private:
    // Notes the failure in the system log (a cancellation excepted) and
    // passes it on.
    static std::unexpected<LLMError> failed(Operation operation, LLMError error);
    template <typename Payload>
    std::expected<Payload, LLMError> decode(Operation operation, const QString& reply) const;

    JSONAnswer jsonAnswer_;
    QString emptyTermsLogLead_;
};
