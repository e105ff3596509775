/*
 * Reduces a stat result or a decoded session to the small values the history list and index hold,
 * and orders those entries.
 */
#include "data/HistoryEntry.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const struct stat& info) {
    // Times are whole nanoseconds in 64 bits: 2 s and 5 ns give 2000000005.
    return {.size = qint64(info.st_size),
            .modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            .changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec,
            .inode = quint64(info.st_ino)};
}

HistoryEntry HistoryEntry::describe(const SavedSession& session, const QString& fileName) {
    // `key` is left at 0, as a session alone does not tell its row.
    return {.id = session.id,
            .date = session.date,
            .title = session.title,
            .displayTitle = session.displayTitle(),
            .source = session.source,
            .lineCount = int(session.lines.size()),
            .termCount = int(session.terms.size()),
            .fileName = fileName};
}

bool listsBefore(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.date != b.date) {
        return a.date > b.date;
    }
    return a.fileName < b.fileName;
}
