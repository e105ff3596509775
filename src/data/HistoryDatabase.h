#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One connection to the history index: an SQLite database in the data
// folder, beside the sessions it describes, and never more than a cache of
// them. It runs in WAL mode (readers on other threads never wait for the
// writer, and a crash loses at most the transaction under way); its files
// are made 0600 like the sessions.
//
// A file that is not this program's index (another program's database, an
// index of another schema version, or no database at all) is removed and
// made anew when the index is opened for writing, except an index of an
// earlier version this program knows, which is brought up to date; a
// connection that meets corruption later says so (broken()), and its owner
// starts again.
//
// One thread uses a connection at a time.
class HistoryDatabase {
public:
    // A prepared statement of the connection, finalised with it.
    class Statement {
    public:
        Statement(HistoryDatabase& db, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool valid() const { return statement_ != nullptr; }
        // Parameters count from 1; texts are bound as UTF-8.
        Statement& bind(int index, qint64 value);
        Statement& bind(int index, const QString& text);
        Statement& bindText(int index, std::string_view utf8);
        Statement& bindBlob(int index, QByteArrayView bytes);
        Statement& bindNull(int index);
        // Steps once: true while a row is there. False at the end, and on a
        // failure, which the connection records (failed()).
        bool next();
        // Steps to the end; false on a failure.
        bool run();
        void reset();

        qint64 integer(int column) const;
        bool isNull(int column) const;
        QString text(int column) const;
        std::string_view utf8(int column) const;
        QByteArrayView blob(int column) const;

    private:
        HistoryDatabase& db_;
        sqlite3_stmt* statement_ = nullptr;
    };

    ~HistoryDatabase();

    // What bringing an index of an earlier version up to date does beyond
    // its tables, inside the same transaction: false fails the upgrade.
    using Upgrade = std::function<bool(HistoryDatabase& db)>;

    // The connection the index writes through. The database is created
    // when it is missing, brought up to date (with `upgrade`) when it is an
    // index of an earlier version, and made anew when it is not this
    // program's index or cannot be read; none when it cannot be opened at
    // all, with the reason in `why`.
    static std::unique_ptr<HistoryDatabase> openForWriting(const QString& path,
                                                           QString* why = nullptr,
                                                           const Upgrade& upgrade = {});
    // A connection that only reads (the search's); none while the database
    // is not there or not this program's index, or when it is damaged (then
    // `damage` says how).
    static std::unique_ptr<HistoryDatabase> openForReading(const QString& path,
                                                           QString* damage = nullptr);

    // The data folder's "history-index.db".
    static QString defaultPath();
    // Where the index the writer opened last lives: the data folder's, or a
    // private stand-in after it could not write there; readers open that.
    static QString location();
    static void setLocation(const QString& path);
    // Which index is at the location: a count, from 1, that grows whenever
    // an index is made (new, or anew in place of one that broke or was not
    // this program's), moved or given up in this process. The keys of one
    // index name other sessions in another: a reader connected under
    // another count connects again, and keys a list took from one index are
    // not looked up in another.
    static quint64 generation();
    struct Opened {
        QString path;
        quint64 generation = 0;
    };
    static Opened opened();
    // An index is made at the location, or the one there given up.
    static void nextGeneration();
    // A stand-in for the rest of the process: an empty database in a
    // private temporary folder.
    static QString standIn();

    // Makes the full-text indexes again, empty, beside the old ones; then
    // puts them in the old ones' place once every row is in them. Within a
    // transaction of the caller.
    bool createNextFullText();
    bool takeNextFullText();

    bool exec(const char* sql);
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    void rollback();
    qint64 lastInsertedRow() const;

    // The last failure, as SQLite words it; empty when none.
    const QString& failure() const { return failure_; }
    bool failed() const { return !failure_.isEmpty(); }
    void clearFailure() { failure_.clear(), broken_ = false; }
    // The last failure showed the file corrupt or no database.
    bool broken() const { return broken_; }

    // Hands the connection's cached pages back to the heap.
    void releaseMemory();

    sqlite3* handle() const { return db_; }

private:
    explicit HistoryDatabase(sqlite3* db) : db_(db) {}
    static std::unique_ptr<HistoryDatabase> open(const QString& path, bool write, QString* why);
    // 0 for a database that is not this program's index.
    int schemaVersion();
    bool hasCurrentSchema();
    bool createSchema();
    // Brings an index of an earlier schema to this one, keeping its rows.
    bool upgrade(int from, const Upgrade& more);
    void noteFailure(int code);

    sqlite3* db_ = nullptr;
    QString failure_;
    bool broken_ = false;
};
