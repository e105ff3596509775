#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// The two text files in the data folder that the user may edit by hand
// (terms.txt and scene.txt). What stands under those names may be anything:
// a list saved as GBK, a link to a device, a file far too large. They are
// read strictly, and a file that could not be read is never written over:
// it may hold the user's work in a form this program cannot read, or be no
// file at all.
namespace UserTextFile {

// Why a file was not taken in, or not written.
struct Refusal {
    enum class Reason {
        NotRegular,  // a device, a pipe, a socket, a folder, or a link to one
        TooLarge,    // more than the limit
        NotUTF8,     // GBK, UTF-16, or one stray byte
        Unreadable,  // no permission, or an error while reading
        WriteFailed, // it could be read (or was missing), but the write failed
        Link,        // read through, but never written through: it is the user's
    };
    QString fileName; // the last path component, as the user knows it
    Reason reason = Reason::Unreadable;
    qint64 limitBytes = 0; // the limit, for TooLarge
    QString detail{};      // what the system said, for the log

    // One clause that names the file and why, e.g. "terms.txt 不是 UTF-8
    // 编码的文本（可能以 GBK 或 UTF-16 保存）".
    QString description() const;
    // Why a save did not happen: the description, and for a file that was
    // refused, that it was left alone on purpose.
    QString whyNotWritten() const;
    bool operator==(const Refusal&) const = default;
};

// What stands at a path, from one stat (links followed): a rewrite, a
// replacement or a touch gives a new stamp. Taking it opens nothing, so a
// pipe or a device costs no more than a file.
struct Stamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    quint32 mode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp stamp(const QString& path);

// Whether what a path holds now (`now`) may read differently from what was
// stamped `then`: another file, the same one written since, one that came or
// went. A change of mode or owner alone changes no text (the start takes the
// access of others away from every file in the data folder), unless the file
// could not be read for want of permission (`unreadable`): then it may have
// made the file readable.
bool mayReadDifferently(const Stamp& then, const Stamp& now, bool unreadable);

// What reading found. A missing file is no refusal: there is nothing to
// lose, and its writer may create it.
enum class Status { Missing, Read, Refused };
template <typename T> struct Loaded {
    Status status = Status::Missing;
    T value{}; // what was read; empty unless Read
    std::optional<Refusal> refusal{};

    bool wasRead() const { return status == Status::Read; }
    bool wasRefused() const { return status == Status::Refused; }
};

// The file's text when it is a regular file of at most `maxBytes` bytes of
// UTF-8. A leading byte-order mark is the file's own and is dropped. Each
// refusal is logged.
Loaded<QString> read(const QString& path, qint64 maxBytes);

// Writes `bytes` atomically where read() would take the file in or finds
// none, and refuses, leaving it exactly as it is, what read() refuses. A
// link is refused too, whatever it points to: the list kept elsewhere and
// linked here is read, but the program writes nothing through a link.
std::optional<Refusal> write(const QString& path, qint64 maxBytes, const QByteArray& bytes);

// The file as its owner keeps it: `header` (its comment lines) and then
// `body`, written as write() writes, into the data folder, made first.
std::expected<void, Refusal> save(const QString& path, qint64 maxBytes, const QString& header,
                                  const QString& body);
// Writes the header alone where nothing stands at `path` yet, so that the
// user finds the file, and what it is for, before the program has anything
// to put in it.
void ensure(const QString& path, qint64 maxBytes, const QString& header);

} // namespace UserTextFile
