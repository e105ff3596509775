#pragma once

#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// The facts that the HTML page and the Markdown text derive alike from a
// session: its time span, labels, title and the two time texts. Local times
// are in the system's current time zone.
namespace ExportFacts {

// The first line's date (the last line's for the end), or the session's own
// date when it has no lines.
QDateTime startDate(const SavedSession& session);
QDateTime endDate(const SavedSession& session);

// Seconds from `from` to `to`, fractional, negative when `to` is earlier.
double secondsBetween(const QDateTime& from, const QDateTime& to);

// Rounded to the nearest whole second, halves away from zero; negatives and
// non-numbers are 0.
std::int64_t wholeSeconds(double seconds);

// The lines that hold speech, as the statistics count them: lines standing
// for speech that could not be recognised are left out.
qsizetype spokenLineCount(const SavedSession& session);

// "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on.
QString relativeClock(double seconds);
// "45 秒", "%d 分 %02d 秒" or "%d 小时 %02d 分 %02d 秒".
QString durationText(std::int64_t wholeSeconds);

// "yyyy-MM-dd HH:mm" in the Chinese locale, local time.
QString headerDate(const QDateTime& date);
// "HH:mm:ss" in the POSIX locale, local time.
QString clockTime(const QDateTime& date);

// "中英自动", "中文", "英文", or the code itself.
QString languageLabel(const QString& code);
// The source, or "系统音频" when it is empty.
QString sourceLabel(const QString& source);

// The summary's trimmed title, else the session's, else the fallback built
// from the header date.
QString documentTitle(const SavedSession& session, const SessionSummary* summary,
                      const QString& headerDate);

// The first entry of every term (trimmed, lower-cased key), in list order;
// entries with a blank term are dropped, kept entries are unchanged.
QList<SavedSession::Term> uniqueTerms(const QList<SavedSession::Term>& terms);

} // namespace ExportFacts
