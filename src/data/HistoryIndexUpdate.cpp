// How the history index follows the sessions folder: reading what changed
// into rows, and the rows' text into the full-text indexes.
#include "data/HistoryIndex.h"

#include "data/AtomicFile.h"
#include "data/DataLogging.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryDigest.h"
#include "data/HistoryFolder.h"
#include "data/HistoryIndexRows.h"
#include "data/SessionStore.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Below this many files to read, reading on more than one thread costs more
// than it saves.
constexpr std::size_t filesForHelpers = 32;
// Upper bound for the clamp in reconcile(), however many threads the machine has.
constexpr int maxHelpers = 3;
// Read files waiting for the writer, at most: the helpers wait beyond.
constexpr std::size_t maxWaiting = 256;
// How often a long read commits and hands the list what it has.
constexpr qint64 batchMs = 100;

} // namespace

namespace HistoryIndexRows {

// Gives the bytes, or in their place a Read that apply() takes as it is: a missing file keeps the
// default outcome and loses its row, while any other failure becomes a skipped row with its
// reason.
std::expected<QByteArray, HistoryIndex::Read> readBytes(const QString& folder, const QString& name,
                                                        const FileStamp& stamp) {
    auto bytes = AtomicFile::read(folder + QLatin1Char('/') + name, SessionStore::maxFileBytes);
    if (bytes) {
        return std::move(*bytes);
    }
    HistoryIndex::Read read{.name = name, .stamp = stamp};
    if (bytes.error().kind != AtomicFile::ReadFailure::Kind::Missing) {
        read.outcome = HistoryIndex::Read::Outcome::Skipped;
        read.reason = bytes.error().detail;
        // Makes apply() note the stamp without writing a warning of its own.
        read.logged = true;
    }
    return std::unexpected(std::move(read));
}

// A file that cannot be digested returns early, without digest or text. Its row is later judged by
// its stamp alone, so it is read again once the stamp changes.
HistoryIndex::Read digest(const QString& name, const FileStamp& stamp, const QByteArray& bytes) {
    using Outcome = HistoryIndex::Read::Outcome;
    HistoryIndex::Read read{.name = name, .stamp = stamp};
    auto digest = HistoryDigest::read(bytes);
    if (!digest) {
        read.outcome = Outcome::Skipped;
        read.reason = digest.error();
        return read;
    }
    read.outcome = Outcome::Listed;
    read.entry = std::move(digest->entry);
    read.entry.fileName = name;
    read.digest = HistoryDigest::digestOf(bytes);
    // Left empty when there are none, which storeFields() takes as the order to delete what was
    // stored before.
    if (!digest->oddFields.isEmpty()) {
        read.oddFields = HistoryDigest::packFields(digest->oddFields);
    }
    // Speech compresses to about a third; level 1 costs the least time.
    read.text = qCompress(reinterpret_cast<const uchar*>(digest->text.data()),
                          qsizetype(digest->text.size()), 1);
    return read;
}

// Runs on the helper threads of reconcile() as well, so it gets all it needs as arguments and uses
// no member of the index.
HistoryIndex::Read readFile(const QString& folder, const QString& name, const FileStamp& stamp) {
    auto bytes = readBytes(folder, name, stamp);
    return bytes ? digest(name, stamp, *bytes) : std::move(bytes.error());
}

// Reads nine columns in the order of knownColumns, starting at `first`: verify() selects them
// alone and passes 0, reconcile() puts the name before them and passes 1. A change to that list
// has to be made here too. The inode is stored as a signed number, and the cast brings the
// unsigned value back.
HistoryIndex::Known known(const HistoryDatabase::Statement& row, int first) {
    return {.key = row.integer(first),
            .stamp = {row.integer(first + 1), row.integer(first + 2), row.integer(first + 3),
                      quint64(row.integer(first + 4))},
            .listed = row.integer(first + 5) != 0,
            .indexed = int(row.integer(first + 6)),
            .date = QDateTime::fromMSecsSinceEpoch(row.integer(first + 7), Qt::UTC),
            .digest = row.blob(first + 8).toByteArray()};
}

} // namespace HistoryIndexRows

using HistoryIndexRows::readFile;

// Deletes the stored text and odd fields, and tells whether the full-text indexes are free of the
// row's text too. With indexed 0 that is so; with 1 only if a stored copy was there to take it out
// with; with 2 it is not. After false the caller must retire the row, as its key cannot be used
// again.
bool HistoryIndex::Writer::dropText(const Known& known) {
    // The text of a row in the full-text indexes made again is never kept.
    bool dropped = known.indexed != 2;
    if (known.indexed == 1) {
        // Kept only by an index of the first schema.
        selectText_.bind(1, known.key);
        // Forgetting needs the text that was put in, so without a stored copy the entries stay in
        // the indexes.
        dropped = selectText_.next();
        if (dropped) {
            const QByteArray text = qUncompress(selectText_.blob(0).toByteArray());
            const std::string_view utf8(text.constData(), std::size_t(text.size()));
            forgetTrigrams_.bind(1, known.key).bindText(2, utf8).run();
            forgetGrams_.bind(1, known.key).bindText(2, utf8).run();
        }
        selectText_.reset();
    }
    deleteText_.bind(1, known.key).run();
    deleteFields_.bind(1, known.key).run();
    return dropped;
}

// Deletes the row although its text stays in an index, and runs the counterpart for the pair that
// holds it. The search reads the 'retired' and 'retired_next' values to decide whether hits must
// be checked against the session table.
void HistoryIndex::Writer::retire(const Known& known) {
    deleteSession_.bind(1, known.key).run();
    (known.indexed == 2 ? retiredNext_ : retired_).run();
}

void HistoryIndex::Writer::remove(const Known& known) {
    if (dropText(known)) {
        deleteSession_.bind(1, known.key).run();
    } else {
        retire(known);
    }
}

// An empty value deletes, so a file rewritten without odd fields does not keep its old ones.
void HistoryIndex::Writer::storeFields(qint64 key, const QByteArray& packed) {
    if (packed.isEmpty()) {
        deleteFields_.bind(1, key).run();
    } else {
        insertFields_.bind(1, key).bindBlob(2, packed).run();
    }
}

// Writes a listed or skipped file and returns the key of its row. If the old text could be
// dropped, the row is updated under its key. Otherwise it is retired and a new row inserted: a row
// with key 7 whose text is stuck in the index may come back as 12. Callers must go on with the
// returned key.
qint64 HistoryIndex::Writer::store(const Read& read, const Known* known) {
    const bool listed = read.outcome == Read::Outcome::Listed;
    // The old row goes before its successor of the same name is inserted; clearing `known` is what
    // chooses the insert below.
    if (known && !dropText(*known)) {
        retire(*known);
        known = nullptr;
    }
    HistoryDatabase::Statement& row = known ? update_ : insert_;
    // Both statements share the numbers of their parameters, except that 14 is the key of the row
    // to update and 16 the key of the row to insert.
    row.bind(1, read.name)
        .bind(2, read.stamp.size)
        .bind(3, read.stamp.modifiedNs)
        .bind(4, read.stamp.changedNs)
        .bind(5, qint64(read.stamp.inode));
    if (listed) {
        const HistoryEntry& entry = read.entry;
        row.bindNull(6)
            .bind(7, upperCaseUuid(entry.id))
            .bind(8, entry.date.toMSecsSinceEpoch())
            .bind(10, entry.displayTitle)
            .bind(11, entry.source)
            .bind(12, qint64(entry.lineCount))
            .bind(13, qint64(entry.termCount))
            .bindBlob(15, read.digest);
        // No title is stored as null, which holdsAsRead() tells apart from an empty one.
        entry.title ? row.bind(9, *entry.title) : row.bindNull(9);
    } else {
        row.bind(6, read.reason);
    }
    qint64 key = 0;
    if (known) {
        key = known->key;
        row.bind(14, key);
    } else if (nextKey_.next()) {
        // The key is set explicitly, as SQLite left to itself may hand out the number of a deleted
        // row again, and old text may still be indexed under it.
        key = nextKey_.integer(0);
        nextKey_.reset();
        row.bind(16, key);
    }
    row.run();
    row.reset();
    if (listed) {
        // The compressed text waits here until indexText() takes it; until then a search looks
        // through this copy.
        insertText_.bind(1, key).bindBlob(2, read.text).run();
        storeFields(key, read.oddFields);
    }
    return key;
}

// Renews the stamp and digest of a row whose session is unchanged, so that the next reconcile()
// passes over the file. The key and the index entries stay as they are.
void HistoryIndex::Writer::restamp(const Read& read, const Known& known) {
    restamp_.bind(1, read.stamp.size)
        .bind(2, read.stamp.modifiedNs)
        .bind(3, read.stamp.changedNs)
        .bind(4, qint64(read.stamp.inode))
        .bindBlob(5, read.digest)
        .bind(6, known.key)
        .run();
    if (read.outcome == Read::Outcome::Listed) {
        storeFields(known.key, read.oddFields);
    }
    // Rows kept from the first schema keep their text once indexed.
    if (known.indexed) {
        // A row with indexed 0 is left out, because its stored text is still to be indexed.
        deleteText_.bind(1, known.key).run();
    }
}

// Writes one read into the database and notes in `change` what it means for the list. `before` is
// the row as it was, or null for a file without one. The caller holds the transaction and hands
// `change` over after the commit.
void HistoryIndex::apply(Writer& writer, const Read& read, const Known* before,
                         HistoryListChange& change) {
    const bool wasListed = before && before->listed;
    if (read.outcome == Read::Outcome::Missing) {
        if (before) {
            writer.remove(*before);
        }
    } else {
        const qint64 key = writer.store(read, before);
        if (read.outcome == Read::Outcome::Listed) {
            // The copy carries the key store() returned, which may differ from the old one.
            HistoryEntry entry = read.entry;
            entry.key = key;
            change.upserted.push_back(std::move(entry));
        } else if (read.logged) {
            logged_.insert(read.name, read.stamp);
        } else {
            logSkipped(read.name, read.stamp, read.reason);
        }
    }
    // A row that stays at its place under its key is rewritten there.
    if (wasListed &&
        !(read.outcome == Read::Outcome::Listed && before->date == read.entry.date &&
          change.upserted.back().key == before->key)) {
        // A session rewritten under the same key and date is only in `upserted`. With a new key, a
        // new date or no listing any more, it is also removed, under its old date so that its old
        // place is found.
        change.removed.push_back({.key = before->key, .date = before->date, .fileName = read.name});
    }
}

// Compares the folder with the session rows and stores the differences. Helpers may read files,
// but only the calling thread writes to the database. False means the database failed; true also
// covers a stop or an index that did not open. What a stop leaves unread still differs from its
// row, so the next call finds it again.
bool HistoryIndex::reconcile(std::stop_token stop, const Publish& publish) {
    const std::vector<HistoryFolder::Entry> entries = HistoryFolder::jsonEntries(folder_);
    if (!open()) {
        return true;
    }
    QHash<QString, Known> known;
    {
        HistoryDatabase::Statement rows(
            *db_, QByteArray("SELECT name, ") + HistoryIndexRows::knownColumns + " FROM session");
        while (rows.next()) {
            known.insert(rows.text(0), HistoryIndexRows::known(rows, 1));
        }
    }
    if (db_->failed()) {
        startAgain("listing its rows");
        return false;
    }

    std::vector<Read> inspected;
    std::vector<std::pair<QString, FileStamp>> toRead;
    qsizetype seen = 0;
    // The suspects are gathered anew on each pass, so the place verify() had reached goes back
    // with them.
    suspects_.clear();
    verifiedUpTo_ = 0;
    for (const HistoryFolder::Entry& entry : entries) {
        const auto it = known.constFind(entry.name);
        if (it != known.constEnd()) {
            ++seen;
            // An equal stamp settles the matter, except for a listed row without a digest: that
            // one goes on to the suspects, where verify() fills it in.
            if (it->stamp == entry.stamp && (!it->listed || !it->digest.isEmpty())) {
                continue;
            }
            // The same size and modification time: the row stays listed as
            // it is until the file's bytes are compared (verify()), as a
            // change of permissions or a copy of the folder changes the
            // other stamps of every file.
            if (it->listed && entry.skipReason.isEmpty() && it->stamp.size == entry.stamp.size &&
                it->stamp.modifiedNs == entry.stamp.modifiedNs) {
                suspects_.emplace_back(entry.name, entry.stamp);
                continue;
            }
        }
        if (entry.skipReason.isEmpty()) {
            toRead.emplace_back(entry.name, entry.stamp);
        } else {
            inspected.push_back({.name = entry.name,
                                 .stamp = entry.stamp,
                                 .outcome = Read::Outcome::Skipped,
                                 .reason = entry.skipReason});
        }
    }
    // Names are listed once each: when every row was listed, none went.
    std::vector<QString> gone;
    if (seen != known.size()) {
        QSet<QString> present;
        present.reserve(qsizetype(entries.size()));
        for (const HistoryFolder::Entry& entry : entries) {
            present.insert(entry.name);
        }
        for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
            if (!present.contains(it.key())) {
                gone.push_back(it.key());
            }
        }
    }
    if (gone.empty() && inspected.empty() && toRead.empty()) {
#if defined(__GLIBC__)
        // What looking at a long history took goes back, not to the idle
        // program's size.
        if (known.size() >= 1024) {
            known.clear();
            malloc_trim(0);
        }
#endif
        return true;
    }

    HistoryListChange change;
    // A failure is only noted at first; it keeps the reading loop from running and leads to
    // startAgain() at the end.
    bool failed = !db_->begin();
    auto writer = std::make_unique<Writer>(*db_);
    // `known` must not change from here on, as pointers into it are passed on. Each name is
    // applied once, so the row found is still the current one.
    const auto apply = [&](const Read& read) {
        const auto it = known.constFind(read.name);
        this->apply(*writer, read, it != known.constEnd() ? &*it : nullptr, change);
    };
    for (const QString& name : gone) {
        apply({.name = name});
    }
    for (const Read& read : inspected) {
        apply(read);
    }
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    // Hands over only what was committed and leaves an empty change for the next batch. It does
    // not begin a new transaction: the loop does that, and the last call needs none.
    const auto commitAndHandOver = [&] {
        failed = failed || db_->failed() || !db_->commit();
        if (!failed) {
            handOver(publish, std::exchange(change, {}));
        }
        sinceBatch.restart();
    };

    // Newest first, as their names start with their dates.
    std::sort(toRead.begin(), toRead.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable space;
    std::deque<Read> done;
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> quit = false;
    // The shared counter gives each file to one helper. Results arrive in any order, which does no
    // harm as each Read carries its name.
    const auto readSome = [&] {
        while (!quit && !stop.stop_requested()) {
            const std::size_t index = next++;
            if (index >= toRead.size()) {
                return;
            }
            Read read = readFile(folder_, toRead[index].first, toRead[index].second);
            std::unique_lock lock(mutex);
            // Holds a helper back while the queue is full, so the texts read cannot pile up in
            // memory; `quit` lets it out when nobody takes from the queue any more.
            space.wait(lock, [&] { return done.size() < maxWaiting || quit; });
            done.push_back(std::move(read));
            ready.notify_one();
        }
    };
    std::vector<std::jthread> helpers;
    if (toRead.size() >= filesForHelpers) {
        // One thread is left for the writer: 2 hardware threads give 1 helper, 8 give 3. An
        // unknown count is reported as 0 and still gives 1.
        const int count = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, maxHelpers);
        for (int i = 0; i < count; ++i) {
            helpers.emplace_back(readSome);
        }
    }
    // Counts files applied, not files handed out, so it ends when the last result has come through
    // the queue.
    for (std::size_t stored = 0; stored < toRead.size() && !failed && !stop.stop_requested();) {
        std::optional<Read> read;
        if (helpers.empty()) {
            read = readFile(folder_, toRead[stored].first, toRead[stored].second);
        } else {
            std::unique_lock lock(mutex);
            // The wait ends after a batch's time even with no file ready, so a slow file delays
            // neither the commit of what is there nor the look at `stop`.
            ready.wait_for(lock, std::chrono::milliseconds(batchMs), [&] { return !done.empty(); });
            if (!done.empty()) {
                read = std::move(done.front());
                done.pop_front();
                space.notify_one();
            }
        }
        if (read) {
            ++filesRead_;
            ++stored;
            apply(*read);
        }
        if (sinceBatch.elapsed() >= batchMs) {
            commitAndHandOver();
            failed = failed || !db_->begin();
        }
    }
    quit = true;
    {
        // Taken after `quit` is set, so a helper that has just found the queue full is already
        // waiting when the notice comes. Without it the helper could sleep on, and the clear()
        // below, which joins the threads, would not return.
        const std::scoped_lock lock(mutex);
        space.notify_all();
    }
    helpers.clear();
    // Commits the last, partly filled batch, also after a stop.
    commitAndHandOver();
    // The writer's statements belong to the database, so they go before startAgain() or
    // releaseMemory() is called on it.
    writer.reset();
    if (failed) {
        startAgain("storing what it read");
        return false;
    }
    if (toRead.size() >= filesForHelpers) {
        // The helpers' arenas hold what reading took; give it back.
        db_->releaseMemory();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    return true;
}

// Warns once for each name and stamp: a file skipped again unchanged stays silent, and one with a
// new stamp is reported again.
void HistoryIndex::logSkipped(const QString& name, const FileStamp& stamp, const QString& reason) {
    const auto it = logged_.constFind(name);
    if (it != logged_.constEnd() && *it == stamp) {
        return;
    }
    qCWarning(lcData).noquote() << "history file skipped:" << folder_ + QLatin1Char('/') + name
                                << "-" << reason;
    logged_.insert(name, stamp);
}
