#pragma once

#include "data/SavedSession.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

struct stat;

// What tells a changed file from an unchanged one without reading it. Every
// atomic write makes a new file, so the inode differs even when a rewrite
// keeps the size and lands within the same tick of the clock.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;

    static FileStamp of(const struct stat& info);

    bool operator==(const FileStamp&) const = default;
};

// What the history list shows of one saved session, and the file it was
// read from: held once, by the list, for every session of the history, so
// it holds nothing else. The lines are read from the file when the session
// is opened, exported or copied; the search asks the history index.
struct HistoryEntry {
    // The session's row in the history index, which its search results name.
    qint64 key = 0;
    QUuid id{};
    QDateTime date{};
    std::optional<QString> title{};
    QString displayTitle{};
    QString source{};
    int lineCount = 0;
    int termCount = 0;
    // The file's name inside the sessions folder, as it was when read.
    QString fileName{};

    static HistoryEntry describe(const SavedSession& session, const QString& fileName);

    bool operator==(const HistoryEntry&) const = default;
};

// Newest first; sessions of the same date in file-name order (the order in
// which the folder is listed).
bool listsBefore(const HistoryEntry& a, const HistoryEntry& b);
