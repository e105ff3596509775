#pragma once

#include "data/HistoryEntry.h"
#include "data/HistoryListChange.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class HistoryDatabase;

// The history list and the text its search looks through, kept in an SQLite
// database beside the sessions (HistoryDatabase) and up to date with the
// sessions folder without reading again what has not changed. The session
// files stay the store of record: a file is read when it is new or its stamp
// (size, times, inode) changed, a row whose file went is removed, and a
// database that is missing, corrupt, foreign or of another schema is made
// anew from the files.
//
// Reading a file gives its row at once (what the list shows, and the text
// compressed); the text goes into the full-text indexes afterwards, newest
// sessions first (indexText()), as that costs many times more than reading.
// The search reads both (HistoryMatcher).
//
// Files that cannot be listed (they fail to decode, are folders or links to
// one, lead nowhere, are no regular files or too large) keep a row that says
// why, and each is logged once per launch while it stays as it is.
//
// Not thread-safe: one worker owns an index.
class HistoryIndex {
public:
    HistoryIndex(QString sessionsFolder, QString databasePath);
    ~HistoryIndex();
    HistoryIndex(HistoryIndex&&) noexcept;
    // The data folder's sessions folder and the database beside it.
    static HistoryIndex forDataFolder();

    using Publish = std::function<void(HistoryListChange change)>;
    // Brings the index up to date with the folder. The first refresh of an
    // index hands over the list as the database has it before it looks at
    // the folder; then every refresh hands over what changed, in batches
    // while many files are read, newest file names first. Stopped, it keeps
    // what it has read and returns false.
    bool refresh(std::stop_token stop, const Publish& publish = {});

    // Puts the text of sessions that were read but are not yet in the
    // full-text indexes into them, newest first, for about `budget`; true
    // while more waits.
    bool indexText(std::stop_token stop, std::chrono::milliseconds budget);

    // The listed sessions as the database has them, newest first.
    QList<HistoryEntry> listed();

    // The files read since the index was made (for tests and benchmarks).
    int filesRead() const { return filesRead_; }

    // What reconciling works with (HistoryIndexUpdate.cpp).
    struct Known;
    struct Read;

private:
    class Writer;

    bool open();
    bool reconcile(std::stop_token stop, const Publish& publish);
    // Starts again on an empty database (or, when the data folder cannot
    // hold one, a private stand-in) after a failure `during` names; the
    // next refresh tells the list to start again too.
    void startAgain(const char* during);
    void logSkipped(const QString& name, const FileStamp& stamp, const QString& reason);

    QString folder_;
    QString path_;
    std::unique_ptr<HistoryDatabase> db_;
    bool published_ = false;
    bool reset_ = false;
    // What was logged as skipped in this launch, with the file's stamp then.
    QHash<QString, FileStamp> logged_;
    int filesRead_ = 0;
};
