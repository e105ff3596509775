#pragma once

#include "data/SavedSession.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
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

// What the history list shows of one saved session, without its lines, and
// the file it was read from. The list, its search over titles and term
// names, and its row menus need nothing else; the lines are read from the
// file when the session is opened, exported or searched.
struct HistoryEntry {
    QUuid id;
    QDateTime date;
    std::optional<QString> title{};
    QString displayTitle{};
    QString source{};
    int lineCount = 0;
    QStringList termNames{};
    // The file's name inside the sessions folder, as it was when read.
    QString fileName{};
    FileStamp stamp{};
    // The display title and the term names in lower case, as the history
    // search compares them; filled by withSearchKeys().
    QString lowerTitle{};
    QStringList lowerTermNames{};

    int termCount() const { return int(termNames.size()); }
    HistoryEntry& withSearchKeys();

    static HistoryEntry describe(const SavedSession& session, const QString& fileName,
                                 const FileStamp& stamp);

    bool operator==(const HistoryEntry&) const = default;
};

// Newest first; sessions of the same date in file-name order (the order in
// which the folder is listed).
bool listsBefore(const HistoryEntry& a, const HistoryEntry& b);
