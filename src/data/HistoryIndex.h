#pragma once

#include "data/HistoryEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// The history list, kept up to date with the sessions folder without reading
// again what has not changed. A file is read (and decoded whole, so that
// only sessions that open are listed) when it is new or its stamp changed;
// the list of what was read is kept in a cache file beside the sessions, so
// that a launch reads only the files changed since the last one. The cache
// is checked against the files themselves and never trusted over them: a
// file it does not describe as it now is gets read, a cache that cannot be
// read is rebuilt.
//
// Files that cannot be listed (they fail to decode, are folders or links to
// one, lead nowhere, are no regular files or too large) are left out, and
// each is logged once while it stays as it is.
//
// Not thread-safe: one worker owns an index and refreshes it.
class HistoryIndex {
public:
    // Why a file of the folder is left out of the list.
    struct Skipped {
        QString reason{};
        bool operator==(const Skipped&) const = default;
    };
    // What is known of one file of the folder.
    struct Record {
        FileStamp stamp{};
        std::optional<HistoryEntry> entry{}; // absent when skipped
        Skipped skipped{};
        bool logged = false;
    };
    using Records = QHash<QString, Record>; // by file name

    HistoryIndex(QString sessionsFolder, QString cacheFile);
    // The data folder's sessions folder and the cache file beside it.
    static HistoryIndex forDataFolder();

    using Progress = std::function<void(const QList<HistoryEntry>&)>;
    // Brings the list up to date and returns it, newest first. While many
    // files are read, `progress` gets the list as read so far now and then.
    // Stopped, it keeps what it has read and returns none.
    std::optional<QList<HistoryEntry>> refresh(std::stop_token stop, const Progress& progress = {});

    // The files read since the index was made (for tests and benchmarks).
    int filesRead() const { return filesRead_; }

    // The cache file's form (HistoryIndexCache.cpp). Reading drops any
    // record it cannot take whole; none when the file is not a cache.
    static QByteArray encodeCache(const Records& records);
    static std::optional<Records> decodeCache(const QByteArray& bytes, QString* why = nullptr);

private:
    // False when a cache is there but cannot be read.
    bool loadCache();
    void writeCache();
    QList<HistoryEntry> sortedEntries() const;
    void logSkipped();

    QString folder_;
    QString cacheFile_;
    Records records_;
    // The list as last returned; none until then.
    std::optional<QList<HistoryEntry>> sorted_;
    bool cacheLoaded_ = false;
    int filesRead_ = 0;
};
