#pragma once

#include "llm/LLMError.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <stop_token>
#include <utility>
#include <vector>

// Plumbing the two language-model clients share.
namespace LLMHttp {

// `base` with `component` added as further path segments, after any path it
// already has: http://h/v1 + "chat/completions" is http://h/v1/chat/completions.
QUrl appendingPath(const QUrl& base, const QString& component);

// A chat reply is a few kilobytes of JSON; one larger than this is not an
// answer worth reading.
inline constexpr std::int64_t maxReplyBytes = 4 * 1024 * 1024;

// POSTs `body` as JSON and collects the answer. The exchange as a whole may
// take `timeout`; redirects are not followed; a body above maxReplyBytes
// fails with TooLarge. A non-2xx status is a response; only transport
// failures (cancellation included) are errors.
std::expected<HttpClient::Response, HttpClient::Error>
postJSON(const QUrl& url, const QJsonObject& body, std::chrono::seconds timeout,
         std::vector<std::pair<QByteArray, QByteArray>> extraHeaders, std::stop_token stop);

// A body parsed as a JSON document, or the parser's error.
std::expected<QJsonDocument, JsonDecodeError> parseBody(const QByteArray& body);

// {"role": ..., "content": ...} pairs for a system prompt and a user message.
QJsonArray chatMessages(const QString& systemPrompt, const QString& userMessage);

} // namespace LLMHttp
