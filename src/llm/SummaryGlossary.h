#pragma once

#include "data/SavedSession.h"
#include "data/SessionSummary.h"
#include "data/UserTerms.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Which terms the summarizer tells the model about, and which of the model's
// term replacements it keeps. All functions are pure.
namespace SessionSummarizer {

// Lower-cased spelling -> display spelling, from the session's term cards
// and then the user's canonical terms; the first spelling of a key wins.
using KnownTermIndex = QHash<QString, QString>;
KnownTermIndex knownTermIndex(const QList<SavedSession::Term>& sessionTerms,
                              const QList<UserTerms::Entry>& userTerms);

// Up to `limit` labels, the terms most relevant to `text` first (session
// terms before user terms among equals).
QStringList glossaryHints(const QList<SavedSession::Term>& sessionTerms,
                          const QList<UserTerms::Entry>& userTerms, const QString& text, int limit);

// 4: the text holds the term; 3 or 2: it holds a word of the term or its
// companion text, or that word's first three characters; else 1 for user
// terms (`fallback`) and 0 for session terms. `lowerText` is lower-cased.
int relevanceScore(const QString& term, const QString& companion, bool fallback,
                   const QString& lowerText);

// The pairs whose right side names a known term (given its display
// spelling) and whose wrong side is plausible as a misrecognition of it.
QList<TermReplacement> sanitizeReplacements(const QList<TermReplacement>& pairs,
                                            const KnownTermIndex& index);

// "LiteLLM（网关）" -> "LiteLLM"; the same for ASCII brackets.
QString stripTrailingNote(const QString& text);

} // namespace SessionSummarizer
