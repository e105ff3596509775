#pragma once

#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// A saved session as Markdown for pasting into note-taking tools: title,
// facts, the optional scene and summary, a term table and the time-stamped
// transcript. Pure; every input yields a document ending in a line feed.
QString renderSessionMarkdown(const SavedSession& session,
                              const std::optional<SessionSummary>& summary, const QString& scene);

// The table's terms: the first entry of every trimmed, lower-cased term.
QList<SavedSession::Term> markdownDictionaryTerms(const QList<SavedSession::Term>& terms);

// A whole, non-negative number of seconds as "45 秒", "1 分 05 秒" or
// "1 小时 00 分 00 秒".
QString formatSessionDuration(std::int64_t seconds);

// The pairs applied to one transcript line one after another, longest wrong
// side first, case-insensitively, with a guard against an ASCII letter or
// digit next to a wrong side that starts or ends with one.
QString applySummaryReplacements(const QString& text, const QList<TermReplacement>& pairs);
