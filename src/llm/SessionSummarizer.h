#pragma once

#include "data/SavedSession.h"
#include "data/SessionSummary.h"
#include "llm/LLMClient.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>

// Turns a saved session into chapters, takeaways, an overview and cleaned
// term replacements: the transcript is cut into time-stamped chunks that fit
// the client's budget, each chunk is summarised with a glossary of the terms
// most relevant to it, and an overview is asked for over the chapter list.
// A chunk or overview call that fails twice is replaced by text taken from
// the transcript itself.
namespace SessionSummarizer {

struct Error {
    enum class Kind { Cancelled };
    Kind kind = Kind::Cancelled;

    QString description() const;
};

// (done, total) with total = chunks + 1; called on the summarizing thread.
using Progress = std::function<void(int done, int total)>;

// No summary (an empty optional) when the session has no lines, the client
// is unavailable, no chunk forms or every chunk call failed. Fails only when
// `stop` is requested; every other failure is absorbed (and logged).
std::expected<std::optional<SessionSummary>, Error>
summarize(const SavedSession& session, const QStringList& userTerms, const QString& scene,
          const LLMClient& client, const Progress& progress, std::stop_token stop);

} // namespace SessionSummarizer
