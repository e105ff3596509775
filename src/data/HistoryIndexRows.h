// What the history index's files share as they bring its rows up to date
// (HistoryIndexUpdate.cpp, HistoryIndexText.cpp); not for use elsewhere.
#pragma once

#include "data/HistoryDatabase.h"
#include "data/HistoryIndex.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A row of the database as the reconciliation needs it.
struct HistoryIndex::Known {
    qint64 key = 0;
    FileStamp stamp{};
    bool listed = false;
    // 0: its text waits in session_text; 1: it is in the full-text indexes;
    // 2: in those made again (HistoryDatabase).
    int indexed = 0;
    QDateTime date{};
    // The digest of the file's bytes (none for a row that says why it is
    // not listed, or one kept from an index of the schema before).
    QByteArray digest{};
};

// What was made of one file: a row to list, a row that says why not, or
// nothing (the file went while the folder was read).
struct HistoryIndex::Read {
    enum class Outcome { Listed, Skipped, Missing };
    QString name{};
    FileStamp stamp{};
    Outcome outcome = Outcome::Missing;
    HistoryEntry entry{};
    QByteArray text{}; // compressed
    QByteArray digest{};
    QByteArray oddFields{}; // packed; empty when the text answers every query
    QString reason{};
    // The file reader has logged its refusal already.
    bool logged = false;
};

namespace HistoryIndexRows {

// The bytes of a history file, or the row that says why there are none
// (outcome Skipped or Missing).
std::expected<QByteArray, HistoryIndex::Read> readBytes(const QString& folder, const QString& name,
                                                        const FileStamp& stamp);
// What the index keeps of a file's bytes.
HistoryIndex::Read digest(const QString& name, const FileStamp& stamp, const QByteArray& bytes);
HistoryIndex::Read readFile(const QString& folder, const QString& name, const FileStamp& stamp);

// The columns Known is read from, and the reading.
inline constexpr const char* knownColumns =
    "rowid, size, modified, changed, inode, skipped IS NULL, indexed, date, digest";
HistoryIndex::Known known(const HistoryDatabase::Statement& row, int first);

// Puts sessions' text into the full-text indexes, or into those made again
// (`next`), and marks their rows so.
class FullText {
public:
    FullText(HistoryDatabase& db, bool next);
    void put(qint64 key, std::string_view utf8);

private:
    HistoryDatabase::Statement trigrams_;
    HistoryDatabase::Statement grams_;
    HistoryDatabase::Statement indexed_;
    HistoryDatabase::Statement dropText_;
};

} // namespace HistoryIndexRows

// The statements that change rows, on the thread that owns the index.
class HistoryIndex::Writer {
public:
    explicit Writer(HistoryDatabase& db) : db_(db) {}

    void remove(const Known& known);
    // Stores what was read of a file as its row (the one it had, if any);
    // returns the row's key.
    qint64 store(const Read& read, const Known* known);
    // The row holds what was read, text included (it is not in the
    // full-text indexes yet): only its stamps may be old, and the fields of
    // odd sessions, which the text alone cannot tell apart (a NUL and a
    // line feed read the same in it).
    bool holdsAsRead(const Read& read, const Known& known);
    // The row's file has other stamps, and the same text: what it holds
    // stays as it is, its text included. A read whole (`read` listed) also
    // gives the row the fields read: bytes that differ may hold other odd
    // fields with the same text.
    void restamp(const Read& read, const Known& known);

private:
    // Drops a row's text and fields, and takes the text out of the
    // full-text indexes where the row still keeps it; false when they hold
    // text the row no longer keeps, so that the row must go (retire()).
    bool dropText(const Known& known);
    // Removes a row whose old text the full-text indexes keep: its key is
    // never given again, and the search passes over what they find of it.
    void retire(const Known& known);
    void storeFields(qint64 key, const QByteArray& packed);

    HistoryDatabase& db_;
    HistoryDatabase::Statement selectText_{db_, "SELECT text FROM session_text WHERE rowid = ?"};
    HistoryDatabase::Statement forgetTrigrams_{
        db_, "INSERT INTO text_index(text_index, rowid, text) VALUES('delete', ?, ?)"};
    HistoryDatabase::Statement forgetGrams_{
        db_, "INSERT INTO short_index(short_index, rowid, text) VALUES('delete', ?, ?)"};
    HistoryDatabase::Statement deleteText_{db_, "DELETE FROM session_text WHERE rowid = ?"};
    HistoryDatabase::Statement deleteFields_{db_, "DELETE FROM session_fields WHERE rowid = ?"};
    HistoryDatabase::Statement insertFields_{
        db_, "INSERT OR REPLACE INTO session_fields(rowid, fields) VALUES(?, ?)"};
    HistoryDatabase::Statement deleteSession_{db_, "DELETE FROM session WHERE rowid = ?"};
    HistoryDatabase::Statement nextKey_{
        db_, "UPDATE state SET value = value + 1 WHERE name = 'next_key' RETURNING value - 1"};
    HistoryDatabase::Statement retired_{
        db_, "UPDATE state SET value = value + 1 WHERE name = 'retired'"};
    HistoryDatabase::Statement retiredNext_{
        db_, "UPDATE state SET value = value + 1 WHERE name = 'retired_next'"};
    HistoryDatabase::Statement insert_{
        db_, "INSERT INTO session(name, size, modified, changed, inode, skipped, id, date, title, "
             "display_title, source, lines, terms, digest, rowid) VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
             "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?15, ?16)"};
    HistoryDatabase::Statement update_{
        db_, "UPDATE session SET name = ?1, size = ?2, modified = ?3, changed = ?4, inode = ?5, "
             "skipped = ?6, id = ?7, date = ?8, title = ?9, display_title = ?10, source = ?11, "
             "lines = ?12, terms = ?13, digest = ?15, indexed = 0 WHERE rowid = ?14"};
    HistoryDatabase::Statement restamp_{
        db_, "UPDATE session SET size = ?1, modified = ?2, changed = ?3, inode = ?4, digest = ?5 "
             "WHERE rowid = ?6"};
    HistoryDatabase::Statement stored_{
        db_, "SELECT s.id, s.date, s.title, s.display_title, s.source, s.lines, s.terms, t.text "
             "FROM session s JOIN session_text t ON t.rowid = s.rowid WHERE s.rowid = ?"};
    HistoryDatabase::Statement insertText_{
        db_, "INSERT OR REPLACE INTO session_text(rowid, text) VALUES(?, ?)"};
};
