#pragma once

#include "llm/ChatLLMClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// LLMClient over any OpenAI-compatible chat-completions service. On the
// vendor's own endpoint it adds the vendor's thinking-mode fields.
//
// The API key goes only into the Authorization header of the chat POST: it is
// never logged, control characters are removed from it, and the POST follows
// no redirect, so the key never reaches another host.
class DeepSeekClient final : public ChatLLMClient {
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

    // Empty when the configured address was refused.
    const QUrl& baseURL() const { return baseURL_; }
    bool isDeepSeekEndpoint() const { return isDeepSeekEndpoint_; }
    const QString& model() const { return model_; }

private:
    // The request body as the service expects it; a JSON answer is asked for
    // with "response_format" and cut out of the reply all the same.
    std::expected<QString, LLMError> chat(const ChatRequest& request,
                                          std::stop_token stop) const override;
    LLMError badResponse() const override;

    QUrl baseURL_;
    QString refusedAddress_; // the address as typed, when it is not usable
    bool isDeepSeekEndpoint_ = false;
    QString model_;
    bool thinking_ = false;
    QString effort_;
    QByteArray apiKey_; // never logged, never shown
};
