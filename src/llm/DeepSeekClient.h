#pragma once

#include "llm/LLMClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// LLMClient over any OpenAI-compatible chat-completions service. On the
// vendor's own endpoint it adds the vendor's thinking-mode fields.
//
// The API key goes only into the Authorization header of the chat POST: it is
// never logged, control characters are removed from it, and the POST follows
// no redirect, so the key never reaches another host.
class DeepSeekClient final : public LLMClient {
public:
    using DeepSeekError = ::DeepSeekError;

    // Used when the configured base URL is empty.
    static constexpr const char* defaultBaseURL = "https://api.deepseek.com";
    static constexpr const char* defaultModel = "deepseek-flash";

    // `defaultBase` stands in for the vendor's endpoint where a caller (a
    // test) must not reach the real one.
    DeepSeekClient(const QString& apiKey, const QString& baseURL, const QString& model,
                   bool thinking, const QString& effort,
                   const QUrl& defaultBase = QUrl(QString::fromLatin1(defaultBaseURL)));

    // Where requests go for an address as the user typed it: the default for
    // an empty one (after trimming blanks and slashes), the address itself
    // when it is an http or https URL with a host, and none otherwise. An
    // address that is not usable is refused, never replaced by the default:
    // a mistyped self-hosted address must not hand the key to a third party.
    static std::optional<QUrl>
    resolveBaseURL(const QString& text,
                   const QUrl& defaultBase = QUrl(QString::fromLatin1(defaultBaseURL)));

    int summaryChunkCharacterBudget() const override { return 4800; }
    int summaryGlossaryLimit() const override { return 250; }

    // True when a key is set and the address is usable; sends nothing.
    bool isAvailable(std::stop_token stop) const override;

    std::expected<QList<TermResult>, LLMError> extractTerms(const QString& text,
                                                            const QStringList& userTerms,
                                                            const QString& scene,
                                                            std::stop_token stop) const override;
    std::expected<QString, LLMError> correctSentence(const QString& sentence,
                                                     const QStringList& userTerms,
                                                     const std::optional<QString>& context,
                                                     const QString& scene,
                                                     std::stop_token stop) const override;
    std::expected<ChunkSummaryPayload, LLMError>
    summarizeChunk(const QString& chunkText, const QStringList& glossary, const QString& scene,
                   std::stop_token stop) const override;
    std::expected<OverviewSummaryPayload, LLMError>
    summarizeOverview(const QString& chapterList, const QStringList& glossary, const QString& scene,
                      std::stop_token stop) const override;

    // Empty when the configured address was refused.
    const QUrl& baseURL() const { return baseURL_; }
    bool isDeepSeekEndpoint() const { return isDeepSeekEndpoint_; }
    const QString& model() const { return model_; }

private:
    struct ChatOptions {
        int maxTokens = 0;
        bool requiresJSON = false;
        double temperature = 0.2;
        std::chrono::seconds timeout{60};
    };

    // The reply's message text, unchanged.
    std::expected<QString, LLMError> sendChat(const QString& systemPrompt,
                                              const QString& userMessage,
                                              const ChatOptions& options,
                                              std::stop_token stop) const;

    QUrl baseURL_;
    QString refusedAddress_; // the address as typed, when it is not usable
    bool isDeepSeekEndpoint_ = false;
    QString model_;
    bool thinking_ = false;
    QString effort_;
    QByteArray apiKey_; // never logged, never shown
};
