// What the history index does beyond following the files: making its
// full-text indexes again while the rows stay, and filling in what the rows
// an index of an earlier schema kept do not know yet.
#include "data/HistoryIndex.h"

#include "data/DataLogging.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryDigest.h"
#include "data/HistoryIndexRows.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

// Sessions rewritten or gone left their old text in the full-text indexes
// (HistoryDatabase): beyond a quarter of those the indexes hold, they are
// worth making again.
bool holdsMuchOldText(HistoryDatabase& db) {
    HistoryDatabase::Statement counts(
        db, "SELECT (SELECT value FROM state WHERE name = 'retired'), "
            "(SELECT count(*) FROM session WHERE indexed = 1)");
    return counts.next() && counts.integer(0) > std::max<qint64>(256, counts.integer(1) / 4);
}

// The lowered fields of a session, each ending in a line feed: the text
// holds a field with a line feed, NUL or U+FFFD of its own when it has more
// line feeds than fields, or U+FFFD.
bool mayHoldOddFields(const QByteArray& text, qint64 fields) {
    return text.count('\n') != fields || text.contains("\xEF\xBF\xBD");
}

} // namespace

bool HistoryIndex::fillKeptFields(HistoryDatabase& db) {
    // Rows without a digest were kept from the first schema with their text.
    // The few sessions whose text may hide odd fields are read again, as
    // comparing them with their digests does (their files may have changed
    // in what the text cannot tell, too); the others have none. The program
    // of the schema before kept a row's fields when its bytes changed while
    // its text read the same (a NUL turned into a line feed): a row with
    // fields is given those of the bytes its digest names, and one whose
    // bytes changed since is the refresh's, which follows.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, Known>> doubtful;
    {
        HistoryDatabase::Statement rows(
            db, QByteArray("SELECT name, lines + terms + 1, "
                           "(SELECT text FROM session_text t WHERE t.rowid = session.rowid), ") +
                    HistoryIndexRows::knownColumns +
                    " FROM session WHERE digest IS NULL AND skipped IS NULL");
        while (rows.next()) {
            if (!rows.isNull(2) &&
                mayHoldOddFields(qUncompress(rows.blob(2).toByteArray()), rows.integer(1))) {
                doubtful.emplace_back(rows.text(0), HistoryIndexRows::known(rows, 3));
            }
        }
        HistoryDatabase::Statement odd(
            db, QByteArray("SELECT name, ") + HistoryIndexRows::knownColumns +
                    " FROM session WHERE digest IS NOT NULL AND skipped IS NULL AND "
                    "rowid IN (SELECT rowid FROM session_fields)");
        while (odd.next()) {
            doubtful.emplace_back(odd.text(0), HistoryIndexRows::known(odd, 1));
        }
    }
    Writer writer(db);
    for (const auto& [name, known] : doubtful) {
        const Read read = HistoryIndexRows::readFile(folder_, name, known.stamp);
        // One gone or unreadable now is the refresh's, which follows.
        if (read.outcome != Read::Outcome::Listed) {
            continue;
        }
        ++filesRead_;
        if (!known.digest.isEmpty()) {
            if (read.digest == known.digest) {
                writer.restamp(read, known);
            }
        } else if (writer.holdsAsRead(read, known)) {
            writer.restamp(read, known);
        } else {
            (void)writer.store(read, &known);
        }
    }
    qCInfo(lcData).noquote() << "history index: the fields of" << doubtful.size()
                             << "sessions kept from an earlier schema read in" << clock.elapsed()
                             << "ms";
    return !db.failed();
}

bool HistoryIndex::rebuilding() {
    HistoryDatabase::Statement next(*db_, "SELECT 1 FROM state WHERE name = 'retired_next'");
    return next.next();
}

void HistoryIndex::startRebuild() {
    if (rebuilding() || !holdsMuchOldText(*db_)) {
        return;
    }
    if (!db_->begin() || !db_->createNextFullText() || !db_->commit()) {
        // Tried again at the next launch.
        qCWarning(lcData).noquote() << "history index" << path_
                                    << "could not make its full-text indexes again:"
                                    << db_->failure();
        db_->rollback();
        db_->clearFailure();
        return;
    }
    qCInfo(lcData).noquote() << "history index" << path_
                             << "holds much text of sessions rewritten or gone; its full-text "
                                "indexes are made again from the files";
}

bool HistoryIndex::refillText(std::stop_token stop, std::chrono::milliseconds budget,
                              const Publish& publish) {
    if (!open() || !rebuilding()) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (!db_->begin()) {
        startAgain("making its full-text indexes again");
        return false;
    }
    HistoryListChange change;
    bool more = true;
    {
        constexpr std::size_t perPick = 16;
        Writer writer(*db_);
        HistoryIndexRows::FullText fullText(*db_, true);
        HistoryDatabase::Statement pick(
            *db_, QByteArray("SELECT name, ") + HistoryIndexRows::knownColumns +
                      " FROM session WHERE indexed = 1 AND skipped IS NULL "
                      "ORDER BY date DESC LIMIT 16");
        // One pick at least, whatever the budget.
        for (bool first = true; more && !db_->failed() && !stop.stop_requested() &&
                                (first || clock.elapsed() < budget.count());
             first = false) {
            std::vector<std::pair<QString, Known>> picked;
            while (pick.next()) {
                picked.emplace_back(pick.text(0), HistoryIndexRows::known(pick, 1));
            }
            pick.reset();
            more = picked.size() == perPick;
            for (const auto& [name, known] : picked) {
                auto bytes = HistoryIndexRows::readBytes(folder_, name, known.stamp);
                if (!bytes) {
                    apply(writer, bytes.error(), &known, change);
                    continue;
                }
                std::expected<HistoryDigest, QString> digest = std::unexpected(QString());
                if (HistoryDigest::digestOf(*bytes) == known.digest) {
                    digest = HistoryDigest::read(*bytes);
                }
                if (!digest) {
                    // Not the bytes the row was read from: read as a changed
                    // file is, its text going into the new indexes after.
                    ++filesRead_;
                    apply(writer, HistoryIndexRows::digest(name, known.stamp, *bytes), &known,
                          change);
                    continue;
                }
                ++textsRefilled_;
                fullText.put(known.key, digest->text);
            }
        }
    }
    if (db_->failed() || !db_->commit()) {
        startAgain("making its full-text indexes again");
        return false;
    }
    handOver(publish, std::move(change));
    if (!more) {
        finishRebuild();
    }
    return more;
}

void HistoryIndex::finishRebuild() {
    if (!db_->begin() || !db_->takeNextFullText() || !db_->commit()) {
        startAgain("putting its full-text indexes made again in place");
        return;
    }
    // The old indexes' pages go back to the file system, and the log that
    // holds them is emptied (as far as a reader lets it).
    db_->exec("PRAGMA incremental_vacuum");
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db_->clearFailure();
    qCInfo(lcData).noquote() << "history index" << path_ << "made its full-text indexes again";
}
