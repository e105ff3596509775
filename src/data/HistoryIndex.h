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
#include <utility>
#include <vector>

class HistoryDatabase;

// The history list and the text its search looks through, kept in an SQLite
// database beside the sessions (HistoryDatabase) and up to date with the
// sessions folder without reading again what has not changed. The session
// files stay the store of record: a file is read when it is new or its size
// or modification time changed, a row whose file went is removed, and a
// database that is missing, corrupt, foreign or of another schema is made
// anew from the files. A file whose other stamps alone changed (its
// permissions, or a copy of the whole folder) stays listed as it is, and
// the digest of its bytes decides afterwards whether its row must change
// (verify()).
//
// Reading a file gives its row at once (what the list shows, and the text
// compressed); the text goes into the full-text indexes afterwards, newest
// sessions first (indexText()), as that costs many times more than reading,
// and is not kept once there. The search reads both (HistoryMatcher).
// Full-text indexes that hold much text of sessions rewritten or gone are
// made again beside the old ones, which answer meanwhile, from the files
// (refillText()): the rows stay as they are.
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

    // Compares, for about `budget`, the bytes of files the last refresh
    // left listed as they were although their change time or inode differ
    // (or whose rows, kept from an index of the schema before, have no
    // digest yet) with the digest their rows hold: a file whose bytes are
    // the same only has its stamps updated, one whose text is the same is
    // not indexed again, and any other is read as a changed file is, its
    // change handed over. True while more waits.
    bool verify(std::stop_token stop, std::chrono::milliseconds budget,
                const Publish& publish = {});

    // Puts the text of sessions that were read but are not yet in the
    // full-text indexes into them, newest first, for about `budget`; true
    // while more waits.
    bool indexText(std::stop_token stop, std::chrono::milliseconds budget);

    // While the full-text indexes are made again, puts the text of the
    // sessions still in the old ones into the new, newest first, for about
    // `budget` (a few at least), reading their files: a file whose bytes are no longer those
    // its row was read from is read as a changed file is, its change handed
    // over. Once all are there, the new indexes take the old ones' place.
    // True while more waits.
    bool refillText(std::stop_token stop, std::chrono::milliseconds budget,
                    const Publish& publish = {});

    // Once many sessions went into the full-text indexes since they were
    // last merged (a first fill, a large change), merges each into one
    // segment and gives the pages it frees back; true when it did.
    bool optimize();

    // A search found the index of that generation (HistoryDatabase::
    // generation()) damaged, as `failure` says: unless it was made anew
    // already, it is made anew as when the index itself finds damage, and
    // the next refresh starts the list again. True when it was.
    bool makeAnew(quint64 generation, const QString& failure);

    // Listed sessions whose text is not in the full-text indexes yet.
    int unindexed();

    // The files read since the index was made (for tests and benchmarks).
    int filesRead() const { return filesRead_; }
    // Of the files verify() looked at, those whose text went into the
    // full-text indexes again (for tests and benchmarks).
    int filesVerified() const { return filesVerified_; }
    int textsReindexed() const { return textsReindexed_; }
    // Unchanged files read again for their text while the full-text
    // indexes are made again (for tests and benchmarks).
    int textsRefilled() const { return textsRefilled_; }

    // The index was made anew since the list was last handed over: what it
    // listed then is gone, and the next refresh starts the list again.
    bool madeAnew() const { return reset_; }

    // The listed sessions as the database has them, newest first.
    QList<HistoryEntry> listed();

    // How many sessions must have gone into the full-text indexes since
    // they were last merged for optimize() to merge them.
    static constexpr int mergeAfter = 256;

    // What reconciling works with (HistoryIndexUpdate.cpp).
    struct Known;
    struct Read;

private:
    class Writer;

    bool open();
    bool reconcile(std::stop_token stop, const Publish& publish);
    // Stores a file's row as read, noting the change for the list.
    void apply(Writer& writer, const Read& read, const Known* before, HistoryListChange& change);
    // Hands the list `change`, unless there is none, saying which index its
    // keys come from.
    void handOver(const Publish& publish, HistoryListChange change) const;
    // Starts again on an empty database (or, when the data folder cannot
    // hold one, a private stand-in) after a failure `during` names; the
    // next refresh tells the list to start again too, and searches connect
    // to the new one.
    void startAgain(const char* during);
    // The same, after `failure`; a `damaged` file is removed, one that
    // could not be written is left for a stand-in.
    void startAgain(const char* during, const QString& failure, bool damaged);
    // What the index knows of the rows an index of an earlier schema kept
    // (HistoryIndexRebuild.cpp): the fields of odd sessions.
    bool fillKeptFields(HistoryDatabase& db);
    // The full-text indexes are made again (refillText()).
    bool rebuilding();
    void startRebuild();
    void finishRebuild();
    void logSkipped(const QString& name, const FileStamp& stamp, const QString& reason);

    QString folder_;
    QString path_;
    std::unique_ptr<HistoryDatabase> db_;
    // Of the database open (HistoryDatabase::generation()): what the list
    // is told its keys come from.
    quint64 generation_ = 0;
    bool published_ = false;
    bool reset_ = false;
    // What was logged as skipped in this launch, with the file's stamp then.
    QHash<QString, FileStamp> logged_;
    int filesRead_ = 0;
    int filesVerified_ = 0;
    int textsReindexed_ = 0;
    int textsRefilled_ = 0;
    // Files left listed as they were, to compare with their digests; those
    // before `verifiedUpTo_` were.
    std::vector<std::pair<QString, FileStamp>> suspects_;
    std::size_t verifiedUpTo_ = 0;
};
