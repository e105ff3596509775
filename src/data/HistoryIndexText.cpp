// What the history index does once its list is whole: comparing files whose
// stamps changed with their digests, putting the text of the sessions read
// into the full-text indexes, and merging those once they have grown.
#include "data/HistoryIndex.h"

#include "data/DataLogging.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryDigest.h"
#include "data/HistoryIndexRows.h"

#include <QElapsedTimer>

#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The database is asked to release its memory first, so that malloc_trim() finds those pages free
// and can return them to the system.
void giveMemoryBack(HistoryDatabase& db) {
    db.releaseMemory();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

// One flag picks the tables and the mark together: text_index and short_index go with indexed = 1,
// the _next tables with indexed = 2. Writer::dropText() and the search rely on that mark to know
// which pair holds a row's text, so the two must not be changed apart.
HistoryIndexRows::FullText::FullText(HistoryDatabase& db, bool next)
    : trigrams_(db, next ? "INSERT INTO text_index_next(rowid, text) VALUES(?, ?)"
                         : "INSERT INTO text_index(rowid, text) VALUES(?, ?)"),
      grams_(db, next ? "INSERT INTO short_index_next(rowid, text) VALUES(?, ?)"
                      : "INSERT INTO short_index(rowid, text) VALUES(?, ?)"),
      indexed_(db, next ? "UPDATE session SET indexed = 2 WHERE rowid = ?"
                        : "UPDATE session SET indexed = 1 WHERE rowid = ?"),
      dropText_(db, "DELETE FROM session_text WHERE rowid = ?") {}

// Needs the caller's open transaction: both index entries, the mark and the deletion of the stored
// copy have to be committed together. `utf8` is the uncompressed text.
void HistoryIndexRows::FullText::put(qint64 key, std::string_view utf8) {
    trigrams_.bind(1, key).bindText(2, utf8).run();
    grams_.bind(1, key).bindText(2, utf8).run();
    indexed_.bind(1, key).run();
    // Once indexed the text is not kept: rewritten or gone, the session
    // leaves its old text in the indexes under a key never given again.
    dropText_.bind(1, key).run();
}

// Tells whether a file read again says what its row already says. The odd fields are not compared,
// because restamp() stores them anew when the answer is yes. Texts are compared uncompressed, so
// two different compressions of one text still count as equal.
bool HistoryIndex::Writer::holdsAsRead(const Read& read, const Known& known) {
    stored_.bind(1, known.key);
    bool same = false;
    if (stored_.next()) {
        const HistoryEntry& entry = read.entry;
        same = stored_.utf8(0) == upperCaseUuid(entry.id).toStdString() &&
               stored_.integer(1) == entry.date.toMSecsSinceEpoch() &&
               stored_.isNull(2) == !entry.title.has_value() &&
               (!entry.title || stored_.text(2) == *entry.title) &&
               stored_.text(3) == entry.displayTitle && stored_.text(4) == entry.source &&
               stored_.integer(5) == entry.lineCount && stored_.integer(6) == entry.termCount &&
               qUncompress(stored_.blob(7).toByteArray()) == qUncompress(read.text);
    }
    // The columns belong to the statement's current row, so the reset has to wait until the
    // comparison is over.
    stored_.reset();
    return same;
}

// Works through the suspects reconcile() left, one transaction a call. True means files are left
// and it should be called again; false means the list is finished or the database failed.
// verifiedUpTo_ keeps the place between calls.
bool HistoryIndex::verify(std::stop_token stop, std::chrono::milliseconds budget,
                          const Publish& publish) {
    if (verifiedUpTo_ >= suspects_.size()) {
        suspects_ = {};
        verifiedUpTo_ = 0;
        return false;
    }
    if (!open()) {
        return false;
    }
    using Outcome = Read::Outcome;
    QElapsedTimer clock;
    clock.start();
    if (!db_->begin()) {
        startAgain("comparing files with their digests");
        return false;
    }
    HistoryListChange change;
    {
        // The statements live in this block so that they are gone before the commit below.
        Writer writer(*db_);
        HistoryDatabase::Statement row(*db_, QByteArray("SELECT ") + HistoryIndexRows::knownColumns +
                                                 " FROM session WHERE name = ?");
        // The clock is looked at between files only, so one large file can outlast the budget.
        while (verifiedUpTo_ < suspects_.size() && !stop.stop_requested() && !db_->failed() &&
               clock.elapsed() < budget.count()) {
            const auto& [name, stamp] = suspects_[verifiedUpTo_++];
            row.bind(1, name);
            const bool found = row.next();
            const Known known = found ? HistoryIndexRows::known(row, 0) : Known{};
            // `known` holds its own copy of the row, so the statement can be reset before anything
            // is written to the session table.
            row.reset();
            if (!found || !known.listed) {
                continue;
            }
            ++filesVerified_;
            auto bytes = HistoryIndexRows::readBytes(folder_, name, stamp);
            if (!bytes) {
                // The error is itself a Read, so apply() either removes the row or stores it as
                // skipped.
                apply(writer, bytes.error(), &known, change);
                continue;
            }
            const QByteArray digest = HistoryDigest::digestOf(*bytes);
            // Equal digests mean that only the stamp moved, and the file is not parsed. This short
            // Read is not marked Listed, which makes restamp() leave the stored odd fields alone.
            if (digest == known.digest) {
                writer.restamp({.name = name, .stamp = stamp, .digest = digest}, known);
                continue;
            }
            ++filesRead_;
            const Read read = HistoryIndexRows::digest(name, stamp, *bytes);
            // The bytes can differ while the session is the same, or the row had no digest yet. It
            // then keeps its key and its text in the indexes.
            if (read.outcome == Outcome::Listed && writer.holdsAsRead(read, known)) {
                writer.restamp(read, known);
                continue;
            }
            if (read.outcome == Outcome::Listed) {
                ++textsReindexed_;
            }
            apply(writer, read, &known, change);
        }
    }
    if (db_->failed() || !db_->commit()) {
        startAgain("comparing files with their digests");
        return false;
    }
    // Handed over only after the commit, so the list gets no key from a transaction that failed.
    handOver(publish, std::move(change));
    return verifiedUpTo_ < suspects_.size();
}

// Moves waiting texts into the full-text indexes, newest sessions first. True asks for another
// call, also after a failed transaction; false means a pick came back short or the database did
// not open.
bool HistoryIndex::indexText(std::stop_token stop, std::chrono::milliseconds budget) {
    if (!open()) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    qint64 indexedNow = 0;
    // While the full-text indexes are made again, new text goes into the
    // new ones only.
    const bool next = rebuilding();
    if (!db_->begin()) {
        startAgain("indexing text");
        return true;
    }
    {
        constexpr int perPick = 16;
        // The LIMIT must equal perPick, as a short pick marks the end: 40 waiting rows come as 16,
        // 16 and 8, and the 8 ends the loop. put() changes `indexed`, so a row is not picked
        // twice.
        HistoryDatabase::Statement pick(
            *db_, "SELECT s.rowid, t.text FROM session s JOIN session_text t ON t.rowid = s.rowid "
                  "WHERE s.indexed = 0 AND s.skipped IS NULL ORDER BY s.date DESC LIMIT 16");
        HistoryIndexRows::FullText fullText(*db_, next);
        while (more && !db_->failed() && !stop.stop_requested() &&
               clock.elapsed() < budget.count()) {
            std::vector<std::pair<qint64, QByteArray>> picked;
            // The picked texts are copied and the query reset before put() alters the rows it
            // selects from.
            while (pick.next()) {
                picked.emplace_back(pick.integer(0), pick.blob(1).toByteArray());
            }
            pick.reset();
            more = picked.size() == perPick;
            indexedNow += qint64(picked.size());
            for (const auto& [key, compressed] : picked) {
                const QByteArray text = qUncompress(compressed);
                fullText.put(key, std::string_view(text.constData(), std::size_t(text.size())));
            }
        }
        // Counted in the same transaction as the texts; optimize() compares the sum with
        // mergeAfter and sets it back to 0.
        if (indexedNow > 0) {
            HistoryDatabase::Statement(
                *db_, "UPDATE state SET value = value + ?1 WHERE name = 'unmerged'")
                .bind(1, indexedNow)
                .run();
        }
    }
    if (db_->failed() || !db_->commit()) {
        startAgain("indexing text");
        return true;
    }
    if (!more && indexedNow > 0) {
        // What the full-text indexes took while they grew.
        giveMemoryBack(*db_);
    }
    return more;
}

// True only when a merge was done and committed.
bool HistoryIndex::optimize() {
    // Indexes made again are merged once they have taken the old ones' place.
    if (!open() || rebuilding()) {
        return false;
    }
    {
        // The block ends the query before the transaction starts; left on its row, it would hold a
        // read open through the merge and the checkpoint.
        HistoryDatabase::Statement unmerged(*db_,
                                            "SELECT value FROM state WHERE name = 'unmerged'");
        if (!unmerged.next() || unmerged.integer(0) < mergeAfter) {
            return false;
        }
    }
    QElapsedTimer clock;
    clock.start();
    // The first step to fail skips the rest. The counter goes back to 0 in the merge's own
    // transaction, so it cannot be cleared without the merge.
    if (!db_->begin() || !db_->exec("INSERT INTO text_index(text_index) VALUES('optimize')") ||
        !db_->exec("INSERT INTO short_index(short_index) VALUES('optimize')") ||
        !db_->exec("UPDATE state SET value = 0 WHERE name = 'unmerged'") || !db_->commit()) {
        startAgain("merging the full-text indexes");
        return false;
    }
    // The pages the merge freed go back to the file system, and the log
    // that holds them is emptied (as far as a reader lets it).
    db_->exec("PRAGMA incremental_vacuum");
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db_->clearFailure();
    qCInfo(lcData) << "history index: full-text indexes merged in" << clock.elapsed() << "ms";
    giveMemoryBack(*db_);
    return true;
}

// Counts by the condition indexText() picks by; 0 also when the database does not open.
int HistoryIndex::unindexed() {
    if (!open()) {
        return 0;
    }
    HistoryDatabase::Statement count(
        *db_, "SELECT count(*) FROM session WHERE indexed = 0 AND skipped IS NULL");
    return count.next() ? int(count.integer(0)) : 0;
}
