#pragma once

#include "llm/ChatLLMClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The models offered for a one-click pull, in this order.
const QStringList& suggestedOllamaModels();

// http://127.0.0.1:11434, the only server address the program uses.
const QUrl& defaultOllamaBaseURL();

// LLMClient over a local Ollama server's chat endpoint, plus the model list
// and the streamed model pull, which work without a client object.
class OllamaClient final : public ChatLLMClient {
public:
    using OllamaError = ::OllamaError;

    static constexpr const char* fallbackModel = "qwen3.5:4b";

    OllamaClient(const QString& model, const QUrl& baseURL);

    int summaryChunkCharacterBudget() const override { return 1600; }
    int summaryGlossaryLimit() const override { return 90; }

    // True when the server answers its model list and the client's model is
    // among the names.
    bool isAvailable(std::stop_token stop) const override;

    const QUrl& baseURL() const { return baseURL_; }
    const QString& model() const { return model_; }

    // Names compare trimmed and case-insensitively; a wanted name without a
    // tag also matches its ":latest" form. A blank name is never installed.
    static bool isModelInstalled(const QString& model, const QStringList& installed);

    struct ModelList {
        bool reachable = false;
        QStringList names{};
        bool operator==(const ModelList&) const = default;
    };
    // Never fails: an unreachable server, a time-out (3 s) or an error status
    // give {false, {}}; a reachable server with an unreadable list {true, {}}.
    static ModelList listModels(const QUrl& baseURL, std::stop_token stop);

    // `fraction` is absent when the progress line carries no byte counts.
    using PullProgress =
        std::function<void(const QString& message, std::optional<double> fraction)>;

    // Pulls `name` (trimmed) and reports every progress line in order on the
    // main thread, each report posted as its own event; the pull never waits
    // for them. A report whose receiver is gone by then is dropped, so the
    // receiver is held weakly. Succeeds when the stream ends.
    static std::expected<void, LLMError> pullModel(const QString& name, const QUrl& baseURL,
                                                   QPointer<QObject> receiver,
                                                   PullProgress onProgress, std::stop_token stop);

    // The JSON schemas sent as "format" to force a bare JSON answer.
    static QJsonObject termsSchema();
    static QJsonObject chunkSchema();
    static QJsonObject overviewSchema();

private:
    // A JSON answer is forced by sending its schema as "format".
    std::expected<QString, LLMError> chat(const ChatRequest& request,
                                          std::stop_token stop) const override;
    LLMError badResponse() const override;

    QUrl baseURL_;
    QString model_;
};
