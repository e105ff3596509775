#pragma once

#include "data/HistoryEntry.h"
#include "data/SavedSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <expected>
#include <string>

// What the history index keeps of one session file: the fields its list
// shows, and the text its search looks through. That text is the display
// title, the term names and the lines' text, in lower case (as Qt lowers
// them), each followed by a line feed, as UTF-8; a NUL in any of them is a
// line feed too, which the full-text tokenizer would otherwise stop at.
//
// That text cannot tell a line feed, NUL or U+FFFD inside a line (or a
// broken surrogate, which UTF-8 writes as U+FFFD) from what separates the
// lines; a session that holds one keeps its searched fields themselves
// (`oddFields`), and a query holding one is answered from those alone.
struct HistoryDigest {
    HistoryEntry entry; // without the index's key or the file's name
    std::string text;
    // The display title, the term names and the lines' text, in lower case,
    // when one of them holds a line feed, NUL, U+FFFD or broken surrogate;
    // empty otherwise.
    QStringList oddFields;

    // The digest of a history file's bytes, which the index reads by the
    // thousand: parsed as a stream (simdjson's on-demand parser), keeping
    // only what the digest needs, and checked as strictly as decoding the
    // session whole. What the stream cannot take alone (anything short of a
    // well-formed session, and the rare escapes it refuses) is decoded
    // whole, so that a file is listed exactly when it opens, and refused
    // with the same reason. Members the index does not know are passed
    // over, wherever they are.
    static std::expected<HistoryDigest, QString> read(const QByteArray& bytes);
    // The digest of a session decoded whole.
    static HistoryDigest of(const SavedSession& session);

    // What tells a file's bytes from any other bytes, kept with its row: a
    // file whose times or inode changed but whose bytes did not is not
    // read again.
    static QByteArray digestOf(QByteArrayView bytes);

    // Whether a searched field (or a query) holds what the text cannot
    // answer exactly.
    static bool isOdd(const QString& field);
    // The odd fields as the index stores them, and back.
    static QByteArray packFields(const QStringList& fields);
    static QStringList unpackFields(QByteArrayView packed);

    bool operator==(const HistoryDigest&) const = default;
};
