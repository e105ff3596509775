#pragma once

#include "llm/LLMClient.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <algorithm>
#include <map>
#include <set>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// A language model whose answers the test writes. Each call is recorded. By
// default a call answers at once through the matching rule; with holdReplies()
// correction calls wait until the test releases them one by one, so a test
// can look at the state while a request is in flight. A stop request ends a
// waiting call with a cancellation.
class ScriptedLLMClient final : public LLMClient {
public:
    struct Call {
        QString operation{}; // "correct", "extract", "chunk", "overview", "available"
        QString text{};
        QStringList terms{};
        std::optional<QString> context{};
        QString scene{};
    };
    using Reply = std::expected<QString, LLMError>;

    // Rules, called on the worker thread; set them before the client is used.
    std::function<Reply(const Call&)> onCorrect = [](const Call& call) { return Reply(call.text); };
    std::function<std::expected<QList<TermResult>, LLMError>(const Call&)> onExtract =
        [](const Call&) { return QList<TermResult>{}; };
    std::function<std::expected<ChunkSummaryPayload, LLMError>(const Call&)> onChunk;
    std::function<std::expected<OverviewSummaryPayload, LLMError>(const Call&)> onOverview;
    bool available = true;

    // Corrections wait for release() from now on.
    void holdReplies();
    // New corrections answer at once again; those already waiting still
    // wait for release().
    void answerAtOnce();
    // Answers the oldest waiting correction; false when none waits yet.
    bool release(const Reply& reply);
    int waitingCount() const;
    std::vector<Call> calls() const;
    int callCount(const QString& operation) const;

    static Reply failure(); // a transport failure, as from a dead server

    int summaryChunkCharacterBudget() const override { return 4800; }
    int summaryGlossaryLimit() const override { return 250; }
    bool isAvailable(std::stop_token stop) const override;
    std::expected<QList<TermResult>, LLMError> extractTerms(const QString& text, const QStringList& userTerms,
                                                            const QString& scene,
                                                            std::stop_token stop) const override;
    std::expected<QString, LLMError> correctSentence(const QString& sentence, const QStringList& userTerms,
                                                     const std::optional<QString>& context,
                                                     const QString& scene, std::stop_token stop) const override;
    std::expected<ChunkSummaryPayload, LLMError> summarizeChunk(const QString& chunkText,
                                                                const QStringList& glossary,
                                                                const QString& scene,
                                                                std::stop_token stop) const override;
    std::expected<OverviewSummaryPayload, LLMError> summarizeOverview(const QString& chapterList,
                                                                      const QStringList& glossary,
                                                                      const QString& scene,
                                                                      std::stop_token stop) const override;

private:
    void record(const Call& call) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable_any released_;
    mutable std::vector<Call> calls_;
    bool hold_ = false;
    // Each held correction takes a ticket; release() answers the oldest
    // ticket still waiting, skipping those whose caller gave up.
    mutable int nextTicket_ = 0;
    mutable int nextRelease_ = 0;
    mutable std::set<int> abandoned_;
    mutable std::map<int, Reply> answers_;
};
