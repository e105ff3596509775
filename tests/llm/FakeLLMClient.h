#pragma once

#include "llm/LLMClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

// A language model scripted by the test, recording every call it gets.
class FakeLLMClient final : public LLMClient {
public:
    struct Call {
        QString operation; // "extractTerms", "summarizeChunk", "summarizeOverview"
        QString text;
        QStringList list; // user terms or glossary labels
        QString scene;
    };

    using TermsReply = std::expected<QList<TermResult>, LLMError>;
    using ChunkReply = std::expected<ChunkSummaryPayload, LLMError>;
    using OverviewReply = std::expected<OverviewSummaryPayload, LLMError>;

    int budget = 4800;
    int glossaryLimit = 250;
    std::function<bool()> available = [] { return true; };
    // Each gets the request's text and the number of earlier calls of its kind.
    std::function<TermsReply(const QString&, int)> extract = [](const QString&, int) {
        return TermsReply(QList<TermResult>{});
    };
    std::function<ChunkReply(const QString&, int)> chunk = [](const QString&, int) {
        return ChunkReply(ChunkSummaryPayload{});
    };
    std::function<OverviewReply(const QString&, int)> overview = [](const QString&, int) {
        return OverviewReply(OverviewSummaryPayload{});
    };

    static LLMError failure() { return LLMError{DeepSeekError{DeepSeekError::Kind::BadResponse}}; }
    static LLMError cancellation() {
        return LLMError{HttpClient::Error{HttpClient::Error::Kind::Cancelled}};
    }

    std::vector<Call> calls() const {
        std::scoped_lock lock(mutex_);
        return calls_;
    }
    std::vector<Call> calls(const QString& operation) const {
        std::vector<Call> out;
        for (const Call& c : calls()) {
            if (c.operation == operation) {
                out.push_back(c);
            }
        }
        return out;
    }
    // The stop token of the latest term request.
    std::stop_token lastStopToken() const {
        std::scoped_lock lock(mutex_);
        return lastStop_;
    }
    int probes() const {
        std::scoped_lock lock(mutex_);
        return probes_;
    }

    int summaryChunkCharacterBudget() const override { return budget; }
    int summaryGlossaryLimit() const override { return glossaryLimit; }

    bool isAvailable(std::stop_token) const override {
        {
            std::scoped_lock lock(mutex_);
            ++probes_;
        }
        return available();
    }

    TermsReply extractTerms(const QString& text, const QStringList& userTerms, const QString& scene,
                            std::stop_token stop) const override {
        {
            std::scoped_lock lock(mutex_);
            lastStop_ = stop;
        }
        return extract(text, record({QStringLiteral("extractTerms"), text, userTerms, scene}));
    }

    std::expected<QString, LLMError> correctSentence(const QString& sentence, const QStringList&,
                                                     const std::optional<QString>&, const QString&,
                                                     std::stop_token) const override {
        return sentence;
    }

    ChunkReply summarizeChunk(const QString& text, const QStringList& glossary,
                              const QString& scene, std::stop_token) const override {
        return chunk(text, record({QStringLiteral("summarizeChunk"), text, glossary, scene}));
    }

    OverviewReply summarizeOverview(const QString& text, const QStringList& glossary,
                                    const QString& scene, std::stop_token) const override {
        return overview(text, record({QStringLiteral("summarizeOverview"), text, glossary, scene}));
    }

private:
    // Records the call; returns how many calls of its kind came before.
    int record(Call call) const {
        std::scoped_lock lock(mutex_);
        int earlier = 0;
        for (const Call& c : calls_) {
            earlier += c.operation == call.operation ? 1 : 0;
        }
        calls_.push_back(std::move(call));
        return earlier;
    }

    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
    mutable int probes_ = 0;
    mutable std::stop_token lastStop_;
};
