#pragma once

#include "data/HistoryEntry.h"
#include "data/SavedSession.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <string>

// What the history index keeps of one session file: the fields its list
// shows, and the text its search looks through. That text is the display
// title, the term names and the lines' text, in lower case (as Qt lowers
// them), each followed by a line feed, as UTF-8; a NUL in any of them is a
// line feed too, which the full-text tokenizer would otherwise stop at.
struct HistoryDigest {
    HistoryEntry entry; // without the index's key or the file's name
    std::string text;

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

    bool operator==(const HistoryDigest&) const = default;
};
