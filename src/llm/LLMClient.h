#pragma once

#include "llm/LLMError.h"
#include "llm/LLMReplies.h"
#include "llm/TermResult.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <stop_token>
#include <vector>

// The seam between the language-model back ends and their callers. Every
// operation blocks and is meant for a worker thread; the stop token ends a
// request in flight with a cancellation (LLMError::isCancellation). A client
// is immutable after construction, so one may serve several threads at once.
// Clients never retry; callers decide.
class LLMClient {
public:
    virtual ~LLMClient() = default;

    // Characters of transcript text one summary chunk may hold.
    virtual int summaryChunkCharacterBudget() const = 0;
    // Most glossary labels handed to one summary request.
    virtual int summaryGlossaryLimit() const = 0;

    // Whether the back end can serve requests now; never fails.
    virtual bool isAvailable(std::stop_token stop) const = 0;

    // `userTerms` are term-list lines ("LiteLLM <= Light M"); the result may
    // be empty.
    virtual std::expected<QList<TermResult>, LLMError> extractTerms(const QString& text,
                                                                    const QStringList& userTerms,
                                                                    const QString& scene,
                                                                    std::stop_token stop) const = 0;

    // The corrected sentence, trimmed and never empty. `context` is preceding
    // transcript text that helps the model; it is never part of the answer.
    virtual std::expected<QString, LLMError> correctSentence(const QString& sentence,
                                                             const QStringList& userTerms,
                                                             const std::optional<QString>& context,
                                                             const QString& scene,
                                                             std::stop_token stop) const = 0;

    // `glossary` holds finished labels, inserted as they are.
    virtual std::expected<ChunkSummaryPayload, LLMError>
    summarizeChunk(const QString& chunkText, const QStringList& glossary, const QString& scene,
                   std::stop_token stop) const = 0;

    virtual std::expected<OverviewSummaryPayload, LLMError>
    summarizeOverview(const QString& chapterList, const QStringList& glossary, const QString& scene,
                      std::stop_token stop) const = 0;
};
