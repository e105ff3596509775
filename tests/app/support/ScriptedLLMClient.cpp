#include "ScriptedLLMClient.h"

#include <stop_token>

void ScriptedLLMClient::holdReplies() {
    std::scoped_lock lock(mutex_);
    hold_ = true;
}

void ScriptedLLMClient::answerAtOnce() {
    std::scoped_lock lock(mutex_);
    hold_ = false;
}

bool ScriptedLLMClient::release(const Reply& reply) {
    {
        std::scoped_lock lock(mutex_);
        while (abandoned_.contains(nextRelease_)) {
            ++nextRelease_;
        }
        if (nextRelease_ >= nextTicket_) {
            return false;
        }
        answers_.emplace(nextRelease_++, reply);
    }
    released_.notify_all();
    return true;
}

int ScriptedLLMClient::waitingCount() const {
    std::scoped_lock lock(mutex_);
    int count = 0;
    for (int ticket = nextRelease_; ticket < nextTicket_; ++ticket) {
        count += abandoned_.contains(ticket) ? 0 : 1;
    }
    return count;
}

std::vector<ScriptedLLMClient::Call> ScriptedLLMClient::calls() const {
    std::scoped_lock lock(mutex_);
    return calls_;
}

int ScriptedLLMClient::callCount(const QString& operation) const {
    std::scoped_lock lock(mutex_);
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const Call& call) { return call.operation == operation; }));
}

ScriptedLLMClient::Reply ScriptedLLMClient::failure() {
    return std::unexpected(LLMError{HttpClient::Error{HttpClient::Error::Kind::CannotConnect,
                                                      QStringLiteral("connection refused")}});
}

void ScriptedLLMClient::record(const Call& call) const {
    std::scoped_lock lock(mutex_);
    calls_.push_back(call);
}

bool ScriptedLLMClient::isAvailable(std::stop_token) const {
    record({.operation = QStringLiteral("available")});
    return available;
}

std::expected<QList<TermResult>, LLMError> ScriptedLLMClient::extractTerms(const QString& text,
                                                                           const QStringList& userTerms,
                                                                           const QString& scene,
                                                                           std::stop_token) const {
    const Call call{.operation = QStringLiteral("extract"), .text = text, .terms = userTerms, .scene = scene};
    record(call);
    return onExtract(call);
}

std::expected<QString, LLMError> ScriptedLLMClient::correctSentence(const QString& sentence,
                                                                    const QStringList& userTerms,
                                                                    const std::optional<QString>& context,
                                                                    const QString& scene,
                                                                    std::stop_token stop) const {
    const Call call{.operation = QStringLiteral("correct"), .text = sentence, .terms = userTerms,
                    .context = context, .scene = scene};
    record(call);
    std::unique_lock lock(mutex_);
    if (!hold_) {
        lock.unlock();
        return onCorrect(call);
    }
    const int ticket = nextTicket_++;
    released_.wait(lock, stop, [&] { return answers_.contains(ticket); });
    const auto answer = answers_.find(ticket);
    if (answer == answers_.end()) {
        abandoned_.insert(ticket);
        return std::unexpected(LLMError{HttpClient::Error{HttpClient::Error::Kind::Cancelled, {}}});
    }
    auto taken = answers_.extract(answer);
    return std::move(taken.mapped());
}

std::expected<ChunkSummaryPayload, LLMError> ScriptedLLMClient::summarizeChunk(const QString& chunkText,
                                                                               const QStringList& glossary,
                                                                               const QString& scene,
                                                                               std::stop_token) const {
    const Call call{.operation = QStringLiteral("chunk"), .text = chunkText, .terms = glossary, .scene = scene};
    record(call);
    if (onChunk) {
        return onChunk(call);
    }
    return std::unexpected(LLMError{HttpClient::Error{HttpClient::Error::Kind::CannotConnect, {}}});
}

std::expected<OverviewSummaryPayload, LLMError> ScriptedLLMClient::summarizeOverview(const QString& chapterList,
                                                                                     const QStringList& glossary,
                                                                                     const QString& scene,
                                                                                     std::stop_token) const {
    const Call call{.operation = QStringLiteral("overview"), .text = chapterList, .terms = glossary, .scene = scene};
    record(call);
    if (onOverview) {
        return onOverview(call);
    }
    return std::unexpected(LLMError{HttpClient::Error{HttpClient::Error::Kind::CannotConnect, {}}});
}
