/*
 * Opens the history database, gives its rows to the list and replaces the database when it fails.
 * refresh() is the main path: it opens the database, publishes the stored rows, logs the skipped
 * ones and then has reconcile() bring them in line with the folder. After a failure startAgain()
 * puts a new database in place and sets `published_` and `reset_` so that the next pass publishes
 * the whole list again. `generation_` goes out with each change, so that row keys can be matched
 * to the database they came from.
 */
#include "data/HistoryIndex.h"

#include "data/DataFolder.h"
#include "data/DataLogging.h"
#include "data/HistoryDatabase.h"
#include "data/SessionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

HistoryIndex::HistoryIndex(QString sessionsFolder, QString databasePath)
    : folder_(std::move(sessionsFolder)), path_(std::move(databasePath)) {}

// Defaulted here rather than in the header, where HistoryDatabase is incomplete and the unique_ptr
// could not delete it.
HistoryIndex::~HistoryIndex() = default;
HistoryIndex::HistoryIndex(HistoryIndex&&) noexcept = default;

HistoryIndex HistoryIndex::forDataFolder() {
    return HistoryIndex(SessionStore::sessionsFolder(), HistoryDatabase::defaultPath());
}

bool HistoryIndex::open() {
    if (db_) {
        return true;
    }
    // Without a data folder there is no history to describe.
    if (!QFileInfo(path_).dir().exists()) {
        return false;
    }
    QString why;
    const auto upgrade = [this](HistoryDatabase& db) { return fillKeptFields(db); };
    db_ = HistoryDatabase::openForWriting(path_, &why, upgrade);
    if (!db_) {
        qCWarning(lcData).noquote()
            << "history index" << path_
            << "cannot be opened (" + why + "); kept in a private folder for this launch";
        path_ = HistoryDatabase::standIn();
        db_ = HistoryDatabase::openForWriting(path_, &why, upgrade);
    }
    if (!db_) {
        return false;
    }
    HistoryDatabase::setLocation(path_);
    generation_ = HistoryDatabase::generation();
    startRebuild();
    return true;
}

void HistoryIndex::startAgain(const char* during) {
    startAgain(during, db_ ? db_->failure() : QString(), db_ && db_->broken());
}

void HistoryIndex::startAgain(const char* during, const QString& failure, bool damaged) {
    qCWarning(lcData).noquote() << "history index" << path_ << "failed while" << during << "("
                                << failure << "); made anew";
    // Its keys name other sessions in the next: searches let go of it.
    HistoryDatabase::nextGeneration();
    if (db_) {
        db_->rollback();
    }
    // Closed before its files are removed; a null `db_` is also what makes open() below do its
    // work instead of returning at once.
    db_.reset();
    if (damaged) {
        // The side files go too: a write-ahead log left behind could be taken for part of the new
        // database.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path_ + QLatin1String(suffix));
        }
    } else {
        // It could not be written (a full disk, a read-only folder): the
        // rest of this launch keeps the index elsewhere.
        path_ = HistoryDatabase::standIn();
    }
    open();
    // Should open() have failed, this also makes the next refresh() try it again.
    published_ = false;
    reset_ = true;
}

bool HistoryIndex::makeAnew(quint64 generation, const QString& failure) {
    // A search may tell of an index this one has left since, or never opened.
    if (!db_ || generation != generation_) {
        return false;
    }
    // Passed as damaged, so the files are deleted and the new index takes the same path.
    startAgain("searching", failure, true);
    return true;
}

QList<HistoryEntry> HistoryIndex::listed() {
    QList<HistoryEntry> entries;
    if (!open()) {
        return entries;
    }
    // The column numbers below follow this order, from rowid as 0 to name as 8.
    HistoryDatabase::Statement rows(*db_, "SELECT rowid, id, date, title, display_title, source, "
                                          "lines, terms, name FROM session WHERE skipped IS NULL");
    // Thousands of sessions name the same few sources.
    QSet<QString> sources;
    while (rows.next()) {
        HistoryEntry entry{.key = rows.integer(0),
                           .id = QUuid::fromString(rows.utf8(1)),
                           .date = QDateTime::fromMSecsSinceEpoch(rows.integer(2), Qt::UTC),
                           .displayTitle = rows.text(4),
                           .lineCount = int(rows.integer(6)),
                           .termCount = int(rows.integer(7)),
                           .fileName = rows.text(8)};
        // A null title stays unset, which is distinct from an empty one.
        if (!rows.isNull(3)) {
            entry.title = rows.text(3);
        }
        // insert() gives back the string already in the set when there is an equal one, so entries
        // with the same source share its characters.
        entry.source = *sources.insert(rows.text(5));
        entries.append(std::move(entry));
    }
    // The query sets no order, so the list's own is applied here.
    std::sort(entries.begin(), entries.end(), listsBefore);
    return entries;
}

void HistoryIndex::handOver(const Publish& publish, HistoryListChange change) const {
    if (publish && !change.isEmpty()) {
        change.generation = generation_;
        publish(std::move(change));
    }
}

bool HistoryIndex::refresh(std::stop_token stop, const Publish& publish) {
    // The second pass is for a reconcile() that failed without being stopped: if the database was
    // made anew meanwhile, `published_` is false again and the new list goes out first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!published_ && open()) {
            published_ = true;
            // Read and cleared in one step, so one list only is marked as a fresh start.
            const bool reset = std::exchange(reset_, false);
            if (publish) {
                const QList<HistoryEntry> entries = listed();
                // Sent directly, not through handOver(), which drops an empty change: the list
                // must hear of a reset even when no sessions are left.
                publish({.reset = reset,
                         .upserted = {entries.begin(), entries.end()},
                         .generation = generation_});
            }
            HistoryDatabase::Statement skipped(
                *db_, "SELECT name, size, modified, changed, inode, skipped FROM session "
                      "WHERE skipped IS NOT NULL");
            // The stamp stored with each row goes along with its reason, so nothing is looked up
            // in the folder for this.
            while (skipped.next()) {
                logSkipped(skipped.text(0),
                           {skipped.integer(1), skipped.integer(2), skipped.integer(3),
                            quint64(skipped.integer(4))},
                           skipped.text(5));
            }
        }
        if (reconcile(stop, publish)) {
            // A stop during reconcile() counts as unfinished even when it reports success.
            return !stop.stop_requested();
        }
        if (stop.stop_requested()) {
            return false;
        }
    }
    return !stop.stop_requested();
}
