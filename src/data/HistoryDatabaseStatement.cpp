// The prepared statements of a history index connection (HistoryDatabase).
#include "data/HistoryDatabase.h"

#include "data/HistoryLineSearch.h"

#include <sqlite3.h>

// A failed prepare is recorded on the connection and leaves statement_ null; next(), run() and
// reset() test for that, so a caller may go on and ask failed() afterwards.
HistoryDatabase::Statement::Statement(HistoryDatabase& db, const char* sql) : db_(db) {
    const int code = sqlite3_prepare_v2(db.db_, sql, -1, &statement_, nullptr);
    if (code != SQLITE_OK) {
        db_.noteFailure(code);
        statement_ = nullptr;
    }
}

HistoryDatabase::Statement::~Statement() {
    sqlite3_finalize(statement_);
}

HistoryDatabase::Statement& HistoryDatabase::Statement::bind(int index, qint64 value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

HistoryDatabase::Statement& HistoryDatabase::Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which it must, since this buffer is
    // gone when bind() returns.
    sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

HistoryDatabase::Statement& HistoryDatabase::Statement::bindText(int index, std::string_view utf8) {
    sqlite3_bind_text(statement_, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

HistoryDatabase::Statement& HistoryDatabase::Statement::bindBlob(int index, QByteArrayView bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

HistoryDatabase::Statement& HistoryDatabase::Statement::bindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool HistoryDatabase::Statement::next() {
    if (!statement_) {
        return false;
    }
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    // The end of the rows and a failure both give false; only a failure is recorded, so failed()
    // tells them apart.
    if (code != SQLITE_DONE) {
        db_.noteFailure(code);
    }
    return false;
}

bool HistoryDatabase::Statement::run() {
    if (!statement_) {
        return false;
    }
    while (next()) {
    }
    // Resetting repeats the error of the last step, which is how a failure met in the loop reaches
    // the caller. The bindings stay, unlike after reset().
    const int code = sqlite3_reset(statement_);
    return code == SQLITE_OK;
}

void HistoryDatabase::Statement::reset() {
    // One that failed to prepare (its table damaged) has nothing to reset.
    if (statement_) {
        sqlite3_reset(statement_);
        // sqlite3_reset() alone keeps the old values; cleared, a parameter not bound again is
        // NULL.
        sqlite3_clear_bindings(statement_);
    }
}

qint64 HistoryDatabase::Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool HistoryDatabase::Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QString HistoryDatabase::Statement::text(int column) const {
    return HistoryLineSearch::fromUtf8(utf8(column));
}

std::string_view HistoryDatabase::Statement::utf8(int column) const {
    // The text is fetched before its length, because fetching may convert the value and change its
    // byte count. The view is good only until the statement is stepped, reset or finalised.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(statement_, column)))
                : std::string_view();
}

QByteArrayView HistoryDatabase::Statement::blob(int column) const {
    // The bytes stay SQLite's, as in utf8(): copy them before the next step.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}
