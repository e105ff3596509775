#include "data/HistoryMatcher.h"

#include "data/AtomicFile.h"
#include "data/DataLogging.h"
#include "data/HistoryDatabase.h"
#include "data/HistoryDigest.h"
#include "data/SessionStore.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// A narrowed search asks the index about each session it keeps, one by
// one, up to this many; beyond, one query over all sessions is quicker.
constexpr std::size_t oneByOneAtMost = 256;
// How often at most a long search hands over what it found.
constexpr qint64 handOverEveryMs = 30;


// The query as one FTS5 string: within quotes, a quote is doubled and
// nothing else is special.
QByteArray ftsString(const QByteArray& utf8) {
    QByteArray quoted = utf8;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

} // namespace

// The query as every part of the search looks for it, the same way: in the
// fields odd sessions keep, or in a session's text (HistoryDigest).
class HistoryMatcher::Needle {
public:
    explicit Needle(const QString& query)
        : query_(query), odd_(HistoryDigest::isOdd(query)), utf8_(query.toUtf8()),
          searcher_(utf8_.begin(), utf8_.end()) {}
    Needle(const Needle&) = delete;
    Needle& operator=(const Needle&) = delete;

    // Only the fields of odd sessions can hold it.
    bool odd() const { return odd_; }
    const QString& query() const { return query_; }
    const QByteArray& utf8() const { return utf8_; }

    bool inFields(const QStringList& fields) const {
        return std::ranges::any_of(fields,
                                   [&](const QString& field) { return field.contains(query_); });
    }
    template <typename Text> bool inText(const Text& text) const {
        return std::search(text.begin(), text.end(), searcher_) != text.end();
    }
    // As the index answers for that session.
    bool in(const HistoryDigest& digest) const {
        return odd_ ? inFields(digest.oddFields) : inText(digest.text);
    }

private:
    const QString& query_;
    bool odd_;
    QByteArray utf8_;
    std::boyer_moore_horspool_searcher<QByteArray::const_iterator> searcher_;
};

// Hands over what was found at most every few milliseconds, and the rest at
// the end.
class HistoryMatcher::Batches {
public:
    Batches(const std::vector<qint64>* within, const HistoryMatcher::Found& found)
        : within_(within), found_(found) {
        clock_.start();
    }
    void add(qint64 key) {
        if (within_ && !std::binary_search(within_->begin(), within_->end(), key)) {
            return;
        }
        keys_.push_back(key);
        if (clock_.elapsed() >= handOverEveryMs) {
            flush();
        }
    }
    void flush() {
        if (!keys_.empty()) {
            found_(std::exchange(keys_, {}));
        }
        clock_.restart();
    }

private:
    const std::vector<qint64>* within_;
    const HistoryMatcher::Found& found_;
    std::vector<qint64> keys_;
    QElapsedTimer clock_;
};

// Tells `answered` once, and keeps what it was told.
struct HistoryMatcher::Told {
    const Answered& answered;
    bool done = false;
    std::vector<qint64> pending{};

    void operator()(std::vector<qint64> keys) {
        done = true;
        pending = std::move(keys);
        if (answered) {
            answered(pending);
        }
    }
};

HistoryMatcher::HistoryMatcher(QString databasePath, Damaged damaged)
    : path_(std::move(databasePath)), damaged_(std::move(damaged)) {}

HistoryMatcher::~HistoryMatcher() = default;

void HistoryMatcher::close() {
    db_.reset();
    openedPath_.clear();
}

bool HistoryMatcher::connect(quint64 listedFrom, QString& failure) {
    // Read before the file is opened: an index made after it is connected
    // to again at the next search, never taken for an older one.
    HistoryDatabase::Opened opened = HistoryDatabase::opened();
    if (!path_.isEmpty()) {
        opened.path = path_;
    }
    const bool listedHere = listedFrom == 0 || listedFrom == opened.generation;
    if (!db_ || opened.generation != generation_ || opened.path != openedPath_) {
        QString damage;
        db_ = HistoryDatabase::openForReading(opened.path, &damage);
        openedPath_ = db_ ? opened.path : QString();
        generation_ = opened.generation;
        if (listedHere) {
            failure = damage;
        }
    }
    return db_ && listedHere;
}

bool HistoryMatcher::match(const QString& query, const std::vector<qint64>* within,
                           std::stop_token stop, const Found& found, const Answered& answered,
                           quint64 listedFrom, const QList<HistoryEntry>* listed) {
    const Needle needle(query);
    Batches batches(within, found);
    Told told{.answered = answered};
    QString failure;
    bool damaged = false;
    if (connect(listedFrom, failure)) {
        if (!fromIndex(needle, within, stop, batches, told)) {
            failure = db_->failure();
            damaged = db_->broken();
            close();
        }
    } else if (failure.isEmpty()) {
        told({});
        return !stop.stop_requested();
    } else {
        damaged = true;
    }
    bool answeredAll = true;
    if (!failure.isEmpty()) {
        qCWarning(lcData).noquote() << "history search failed:" << failure
                                    << (listed ? "- answered from the sessions' files" : "");
        // The files answer for the sessions the index has not: all asked
        // about, or, once the full-text indexes had answered whole, those
        // still to look through then.
        if (!told.done) {
            std::vector<qint64> keys;
            if (within) {
                keys = *within;
            } else if (listed) {
                keys.reserve(std::size_t(listed->size()));
                for (const HistoryEntry& entry : *listed) {
                    keys.push_back(entry.key);
                }
                std::sort(keys.begin(), keys.end());
            }
            told(std::move(keys));
        }
        if (listed) {
            fromFiles(needle, told.pending, *listed, stop, batches);
        }
        answeredAll = listed != nullptr;
    }
    batches.flush();
    if (damaged && damagedGeneration_ != generation_) {
        damagedGeneration_ = generation_;
        if (damaged_) {
            damaged_(generation_, failure);
        }
    }
    return answeredAll && !stop.stop_requested();
}

void HistoryMatcher::fromFiles(const Needle& needle, const std::vector<qint64>& keys,
                               const QList<HistoryEntry>& listed, std::stop_token stop,
                               Batches& batches) {
    const QString folder = SessionStore::sessionsFolder() + QLatin1Char('/');
    // Newest first, as the list shows them.
    for (const HistoryEntry& entry : listed) {
        if (stop.stop_requested()) {
            return;
        }
        if (!std::binary_search(keys.begin(), keys.end(), entry.key)) {
            continue;
        }
        // A file that no longer reads leaves the list at the next refresh.
        const auto bytes = AtomicFile::read(folder + entry.fileName, SessionStore::maxFileBytes);
        if (!bytes) {
            continue;
        }
        if (const auto digest = HistoryDigest::read(*bytes); digest && needle.in(*digest)) {
            batches.add(entry.key);
        }
    }
}

bool HistoryMatcher::fromIndex(const Needle& needle, const std::vector<qint64>* within,
                               std::stop_token stop, Batches& batches, Told& told) {
    const auto inWithin = [within](qint64 key) {
        return !within || std::binary_search(within->begin(), within->end(), key);
    };
    // One snapshot for every part: a session that moves into the full-text
    // indexes meanwhile is found once.
    db_->exec("BEGIN");
    if (needle.odd()) {
        HistoryDatabase::Statement odd(
            *db_, "SELECT f.rowid, f.fields FROM session_fields f JOIN session s "
                  "ON s.rowid = f.rowid WHERE s.skipped IS NULL");
        while (!stop.stop_requested() && odd.next()) {
            const qint64 key = odd.integer(0);
            if (inWithin(key) && needle.inFields(HistoryDigest::unpackFields(odd.blob(1)))) {
                batches.add(key);
            }
        }
        batches.flush();
        if (!db_->failed()) {
            told({});
        }
    } else {
        const QString table = needle.query().toUcs4().size() <= 2 ? QStringLiteral("short_index")
                                                                  : QStringLiteral("text_index");
        const std::string ftsQuery = ftsString(needle.utf8()).toStdString();
        // The full-text indexes, with the rows each answers for: while they
        // are made again, the old ones answer for the rows not yet in the
        // new. Where sessions rewritten or gone left text, only rows there
        // now are taken.
        struct Part {
            QString table;
            int indexed;
            bool oldText;
        };
        std::vector<Part> parts;
        {
            HistoryDatabase::Statement counts(
                *db_, "SELECT (SELECT value FROM state WHERE name = 'retired'), "
                      "(SELECT value FROM state WHERE name = 'retired_next')");
            const bool known = counts.next();
            const bool rebuilding = known && !counts.isNull(1);
            parts.push_back(
                {table, 1, !known || counts.isNull(0) || counts.integer(0) > 0 || rebuilding});
            if (rebuilding) {
                parts.push_back({table + QStringLiteral("_next"), 2, counts.integer(1) > 0});
            }
        }
        if (within && within->size() <= oneByOneAtMost) {
            // The text of a row kept under its key is what it holds now, in
            // either index.
            std::vector<std::unique_ptr<HistoryDatabase::Statement>> ones;
            for (const Part& part : parts) {
                ones.push_back(std::make_unique<HistoryDatabase::Statement>(
                    *db_, QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 AND rowid = ?2")
                              .arg(part.table)
                              .toLatin1()));
            }
            for (const qint64 key : *within) {
                if (stop.stop_requested() || db_->failed()) {
                    break;
                }
                for (const auto& one : ones) {
                    one->bindText(1, ftsQuery).bind(2, key);
                    const bool holds = one->next();
                    one->reset();
                    if (holds) {
                        batches.add(key);
                        break;
                    }
                }
            }
        } else {
            for (const Part& part : parts) {
                HistoryDatabase::Statement all(
                    *db_,
                    (part.oldText ? QStringLiteral("SELECT s.rowid FROM %1 f JOIN session s ON "
                                                   "s.rowid = f.rowid WHERE f.%1 MATCH ?1 AND "
                                                   "s.indexed = %2")
                                        .arg(part.table)
                                        .arg(part.indexed)
                                  : QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1")
                                        .arg(part.table))
                        .toLatin1());
                all.bindText(1, ftsQuery);
                while (!stop.stop_requested() && all.next()) {
                    batches.add(all.integer(0));
                }
            }
        }
        batches.flush();
        // Sessions read but not yet in the full-text indexes, newest first,
        // looked through once in the index's copy of their text; told only
        // once the full-text indexes have answered whole.
        std::vector<qint64> pending;
        if (!db_->failed()) {
            HistoryDatabase::Statement unindexed(
                *db_, "SELECT rowid FROM session WHERE indexed = 0 AND skipped IS NULL");
            while (!stop.stop_requested() && unindexed.next()) {
                if (inWithin(unindexed.integer(0))) {
                    pending.push_back(unindexed.integer(0));
                }
            }
            std::sort(pending.begin(), pending.end());
        }
        if (!db_->failed()) {
            const bool any = !pending.empty();
            told(std::move(pending));
            if (any) {
                HistoryDatabase::Statement texts(
                    *db_, "SELECT s.rowid, t.text FROM session s JOIN session_text t "
                          "ON t.rowid = s.rowid WHERE s.indexed = 0 AND s.skipped IS NULL "
                          "ORDER BY s.date DESC");
                while (!stop.stop_requested() && texts.next()) {
                    const qint64 key = texts.integer(0);
                    if (!inWithin(key)) {
                        continue;
                    }
                    const QByteArray text = qUncompress(texts.blob(1).toByteArray());
                    if (needle.inText(text)) {
                        batches.add(key);
                    }
                }
            }
        }
    }
    db_->exec("COMMIT");
    return !db_->failed();
}
