#pragma once

#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// How the summarizer cuts a transcript into chunks and writes chapters back
// into text. All functions are pure.
namespace SessionSummarizer {

// The lines handed to one chunk call.
struct LineChunk {
    std::int64_t startLineIndex = 0;
    std::int64_t endLineIndex = 0; // inclusive
    QDateTime startDate{};
    QDateTime endDate{};
    QString text{}; // the formatted lines joined by "\n"

    bool operator==(const LineChunk&) const = default;
};

// "[HH:mm:ss] [speaker] text", the time in the local zone; no speaker tag
// when the line has none.
QString formatLine(const SavedSession::Line& line);

// Consecutive lines up to `budget` characters (at least 300); a chunk also
// ends at a pause of 10 s or more once it holds 72 % of the budget. A line is
// never split.
QList<LineChunk> makeChunks(const QList<SavedSession::Line>& lines, int budget);

// "时间段记录" with the chunk's first line (time stamp removed) as summary.
SessionSummary::Chapter fallbackChapter(const LineChunk& chunk);

// The chapter list for the overview call, at most `limit` characters: each
// chapter in full when that fits, else each cut to an equal allowance.
QString overviewInput(const QList<SessionSummary::Chapter>& chapters, int limit);

} // namespace SessionSummarizer
