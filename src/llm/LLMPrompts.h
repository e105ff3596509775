#pragma once

#include "data/UserTerms.h"

#include <QString>
#include <QStringList>

#include <optional>

// The system prompts both back ends send, so that a cloud model and a local
// one get exactly the same instructions. All functions are pure.
namespace LLMPrompts {

// `userTerms` are term-list lines; they are parsed and merged here. A clause
// is added for a non-empty scene (spaces count) and for a non-empty list of
// lines, even when no line yields an entry.
QString correctionPrompt(const QStringList& userTerms, const QString& scene);
QString termExtractionPrompt(const QStringList& userTerms, const QString& scene);

// `glossary` holds finished labels, inserted unchanged.
QString chunkSummaryPrompt(const QStringList& glossary, const QString& scene);
QString overviewSummaryPrompt(const QStringList& glossary, const QString& scene);
QString appendSceneAndGlossary(const QStringList& glossary, const QString& scene,
                               const QString& base);

// "LiteLLM（常见误识/同音：Light M / Lite LLM）", or the canonical alone.
QStringList formatGlossaryEntries(const QList<UserTerms::Entry>& entries);

// The sentence alone, or the context (also an empty one) and the sentence,
// each behind its lead text.
QString correctionUserMessage(const QString& sentence, const std::optional<QString>& context);

} // namespace LLMPrompts
