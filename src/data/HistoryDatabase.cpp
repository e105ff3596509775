#include "data/HistoryDatabase.h"

#include "data/DataFolder.h"
#include "data/DataLogging.h"
#include "data/HistoryGrams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "QHIX": tells this program's index from any other SQLite database.
constexpr int applicationId = 0x51484958;
// Raise it whenever the tables, or how a stored value is worked out (the
// display title, the search text), change: an older index is then made anew.
constexpr int schemaVersion = 3;

// A session row holds what the list shows and the file's stamp; the text a
// search looks through is compressed in a table of its own, so that the
// list is read from a few compact pages. The two full-text tables keep no
// copy of the text: deleting from them is told the old text, which the
// text table still has. They merge their segments less eagerly than by
// default: filling them from a long history costs a quarter less, and a
// query reads a few more segments, still in a millisecond or two; once a
// long history is in, they are merged into one (HistoryIndex::optimize()).
//
// The text is kept only until it is in the full-text indexes: a session
// rewritten or gone since leaves its old text there, under a key that is
// never given again (state's next_key), and the search passes over it;
// state counts those (retired). Full-text indexes that hold too many are
// made again beside them (text_index_next, short_index_next, while state
// has retired_next), the old ones answering for the sessions not yet in the
// new (HistoryIndex::refillText()); a row's `indexed` is 0 while its text
// waits in session_text, 1 once in the full-text indexes, 2 once in those
// made again. A row's digest is that of the file's bytes
// (HistoryDigest::digestOf()); session_fields holds the searched fields of
// the few sessions whose text alone cannot answer every query
// (HistoryDigest::oddFields), of every row with a digest and of every row
// kept from the first schema; state counts the sessions indexed since the
// full-text indexes were last merged (unmerged).
constexpr const char* schema = R"(
CREATE TABLE session(
    rowid INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    changed INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    skipped TEXT,
    id TEXT,
    date INTEGER,
    title TEXT,
    display_title TEXT,
    source TEXT,
    lines INTEGER,
    terms INTEGER,
    indexed INTEGER NOT NULL DEFAULT 0,
    digest BLOB);
CREATE INDEX session_unindexed ON session(date) WHERE indexed = 0 AND skipped IS NULL;
CREATE TABLE session_text(rowid INTEGER PRIMARY KEY, text BLOB NOT NULL);
)";
// The two full-text indexes, their names ending in %1.
constexpr const char* fullText = R"(
CREATE VIRTUAL TABLE text_index%1 USING fts5(
    text, content='', tokenize='trigram case_sensitive 1');
CREATE VIRTUAL TABLE short_index%1 USING fts5(
    text, content='', detail=none, tokenize='quillmere_grams');
INSERT INTO text_index%1(text_index%1, rank) VALUES('automerge', 8);
INSERT INTO short_index%1(short_index%1, rank) VALUES('automerge', 8);
)";
// The full-text indexes made again take the old ones' place, and so do
// their counts.
constexpr const char* takeNext = R"(
DROP TABLE text_index;
DROP TABLE short_index;
ALTER TABLE text_index_next RENAME TO text_index;
ALTER TABLE short_index_next RENAME TO short_index;
UPDATE session SET indexed = 1 WHERE indexed = 2;
UPDATE state SET value = (SELECT value FROM state WHERE name = 'retired_next')
    WHERE name = 'retired';
UPDATE state SET value = (SELECT count(*) FROM session WHERE indexed = 1)
    WHERE name = 'unmerged';
DELETE FROM state WHERE name = 'retired_next';
)";

// What the schema of version 2 adds to that of version 1, whose rows are
// kept: they have no digest yet, so each file is read once more, in the
// background, and indexed again only when its text differs. Version 3 adds
// no table: it fills the fields of the rows without a digest, and those of
// the rows with fields, from their files as it comes (the upgrade's own
// step, HistoryIndex), and may make its full-text indexes again beside the
// old.
constexpr const char* added = R"(
ALTER TABLE session ADD COLUMN digest BLOB;
CREATE TABLE session_fields(rowid INTEGER PRIMARY KEY, fields BLOB NOT NULL);
CREATE TABLE state(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO state VALUES('unmerged', (SELECT count(*) FROM session WHERE indexed = 1));
INSERT INTO state VALUES('next_key', (SELECT coalesce(max(rowid), 0) + 1 FROM session));
INSERT INTO state VALUES('retired', 0);
)";
constexpr const char* addedToNew = R"(
CREATE TABLE session_fields(rowid INTEGER PRIMARY KEY, fields BLOB NOT NULL);
CREATE TABLE state(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO state VALUES('unmerged', 0);
INSERT INTO state VALUES('next_key', 1);
INSERT INTO state VALUES('retired', 0);
)";

QMutex locationMutex;
QString openedPath;
quint64 indexGeneration = 1;

bool isBroken(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// The index is the program's own cache: a link under one of its names is
// removed (the link alone) and the index made anew in the data folder, so
// nothing of the history is written wherever the link points.
void removeLinks(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = path + QLatin1String(suffix);
        const QByteArray native = QFile::encodeName(name);
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode) &&
            ::unlink(native.constData()) == 0) {
            qCWarning(lcData).noquote() << "history index: removed the symbolic link" << name
                                        << "- what it pointed to was left alone";
        }
    }
}

// The file made for the owner alone before SQLite opens it: SQLite gives
// the -wal and -shm files the main file's permissions.
bool createPrivately(const QString& path, QString* why) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

HistoryDatabase::~HistoryDatabase() {
    sqlite3_close_v2(db_);
}

QString HistoryDatabase::defaultPath() {
    return DataFolder::filePath(QStringLiteral("history-index.db"));
}

QString HistoryDatabase::location() {
    return opened().path;
}

HistoryDatabase::Opened HistoryDatabase::opened() {
    const QMutexLocker lock(&locationMutex);
    return {openedPath.isEmpty() ? defaultPath() : openedPath, indexGeneration};
}

quint64 HistoryDatabase::generation() {
    const QMutexLocker lock(&locationMutex);
    return indexGeneration;
}

void HistoryDatabase::setLocation(const QString& path) {
    const QMutexLocker lock(&locationMutex);
    if (path != (openedPath.isEmpty() ? defaultPath() : openedPath)) {
        ++indexGeneration;
    }
    openedPath = path;
}

void HistoryDatabase::nextGeneration() {
    const QMutexLocker lock(&locationMutex);
    ++indexGeneration;
}

QString HistoryDatabase::standIn() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillmere-history-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("history-index.db"));
    removeDatabaseFiles(path);
    return path;
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::openForWriting(const QString& path,
                                                                 QString* why,
                                                                 const Upgrade& upgrade) {
    removeLinks(path);
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (why) {
            *why = QStringLiteral("not a regular file");
        }
        return nullptr;
    }
    if (!createPrivately(path, why)) {
        return nullptr;
    }
    auto db = open(path, true, why);
    if (const int version = db ? db->schemaVersion() : 0;
        (version == 1 || version == 2) && db->upgrade(version, upgrade)) {
        qCInfo(lcData).noquote() << "history index" << path << "brought from schema version"
                                 << version << "to" << ::schemaVersion;
    }
    if (db && !db->hasCurrentSchema()) {
        const bool foreign = !db->failed() || db->broken();
        if (!foreign) {
            if (why) {
                *why = db->failure();
            }
            return nullptr;
        }
        if (QFileInfo(path).size() > 0) {
            qCWarning(lcData).noquote()
                << "history index" << path << "is not this program's index"
                << (db->failed() ? QStringLiteral("(%1)").arg(db->failure()) : QString())
                << "- made anew from the sessions";
        }
        db.reset();
        removeDatabaseFiles(path);
        if (!createPrivately(path, why)) {
            return nullptr;
        }
        db = open(path, true, why);
        if (db && !db->createSchema()) {
            if (why) {
                *why = db->failure();
            }
            return nullptr;
        }
    }
    return db;
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::openForReading(const QString& path,
                                                                 QString* damage) {
    if (!QFileInfo(path).isFile()) {
        return nullptr;
    }
    auto db = open(path, false, nullptr);
    if (!db || !db->hasCurrentSchema()) {
        if (damage && db && db->broken()) {
            *damage = db->failure();
        }
        return nullptr;
    }
    return db;
}

std::unique_ptr<HistoryDatabase> HistoryDatabase::open(const QString& path, bool write,
                                                       QString* why) {
    sqlite3* handle = nullptr;
    // The writer follows no link to the file: SQLite itself refuses links
    // under the journal's names, but follows one under the file's own, and
    // with NOFOLLOW refuses a path with a link anywhere in it. The folder is
    // named by its real path, which has none (the data folder may be a link).
    QString opened = path;
    if (const QFileInfo info(path); write && !info.dir().canonicalPath().isEmpty()) {
        opened = info.dir().canonicalPath() + QLatin1Char('/') + info.fileName();
    }
    const int code = sqlite3_open_v2(
        QFile::encodeName(opened).constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (write ? SQLITE_OPEN_NOFOLLOW : 0), nullptr);
    if (code != SQLITE_OK) {
        if (why) {
            *why = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
        }
        sqlite3_close_v2(handle);
        return nullptr;
    }
    std::unique_ptr<HistoryDatabase> db(new HistoryDatabase(handle));
    // A reader can meet the writer's checkpoint; it waits a moment for it.
    sqlite3_busy_timeout(handle, 5000);
    HistoryGrams::registerTokenizer(handle);
    // A small page cache: the list is read once per launch, and the search
    // reads the same few pages of the full-text index again and again.
    db->exec("PRAGMA cache_size = -2048");
    db->exec(write ? "PRAGMA journal_size_limit = 8388608" : "PRAGMA query_only = 1");
    db->clearFailure();
    return db;
}

int HistoryDatabase::schemaVersion() {
    Statement id(*this, "PRAGMA application_id");
    if (!id.next() || id.integer(0) != applicationId) {
        return 0;
    }
    Statement version(*this, "PRAGMA user_version");
    return version.next() ? int(version.integer(0)) : 0;
}

bool HistoryDatabase::hasCurrentSchema() {
    return schemaVersion() == ::schemaVersion;
}

namespace {

QByteArray versionPragma() {
    return QStringLiteral("PRAGMA user_version = %1;").arg(schemaVersion).toLatin1();
}

QByteArray fullTextTables(const char* suffix) {
    return QString::fromLatin1(fullText).arg(QLatin1String(suffix)).toLatin1();
}

} // namespace

bool HistoryDatabase::upgrade(int from, const Upgrade& more) {
    if (!begin()) {
        return false;
    }
    if ((from == 1 && !exec(added)) || !exec(versionPragma().constData()) ||
        (more && !more(*this)) || failed() || !commit()) {
        rollback();
        clearFailure();
        return false;
    }
    return true;
}

bool HistoryDatabase::createSchema() {
    // Set before the first table: pages the merged full-text indexes free
    // can then be handed back to the file system (HistoryIndex::optimize()).
    // WAL is kept in the file once set; NORMAL syncs at checkpoints only,
    // enough for a cache that the sessions can always rebuild.
    if (!exec("PRAGMA auto_vacuum = INCREMENTAL") || !exec("PRAGMA journal_mode = WAL") ||
        !exec("PRAGMA synchronous = NORMAL") || !begin()) {
        return false;
    }
    const QByteArray pragmas =
        QStringLiteral("PRAGMA application_id = %1;").arg(applicationId).toLatin1();
    if (!exec(schema) || !exec(fullTextTables("").constData()) || !exec(addedToNew) ||
        !exec(pragmas.constData()) ||
        !exec(versionPragma().constData()) || !commit()) {
        rollback();
        return false;
    }
    nextGeneration();
    return true;
}

bool HistoryDatabase::createNextFullText() {
    return exec(fullTextTables("_next").constData()) &&
           exec("INSERT INTO state VALUES('retired_next', 0)");
}

bool HistoryDatabase::takeNextFullText() {
    return exec(takeNext);
}

bool HistoryDatabase::exec(const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (code != SQLITE_OK) {
        noteFailure(code);
        return false;
    }
    return true;
}

void HistoryDatabase::rollback() {
    if (!sqlite3_get_autocommit(db_)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

qint64 HistoryDatabase::lastInsertedRow() const {
    return sqlite3_last_insert_rowid(db_);
}

void HistoryDatabase::releaseMemory() {
    sqlite3_db_release_memory(db_);
}

void HistoryDatabase::noteFailure(int code) {
    failure_ = QString::fromUtf8(sqlite3_errmsg(db_));
    if (failure_.isEmpty()) {
        failure_ = QString::fromUtf8(sqlite3_errstr(code));
    }
    broken_ = broken_ || isBroken(code) || isBroken(sqlite3_extended_errcode(db_));
}
