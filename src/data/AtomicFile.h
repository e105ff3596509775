#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Whole-file reads and atomic whole-file writes for the program's own files.
namespace AtomicFile {

// Who may read what write() leaves behind, and how a link under the name is
// met.
enum class Access {
    // The program's own files (0600), in the data folder: nothing is ever
    // written through a link. A link under the name is replaced by the new
    // file and what it points to is left alone; a folder on the way that is
    // a link (see FolderHandle) refuses the write.
    Private,
    // A document the user chose, an export: as the umask says, or as the
    // file was; a link there is the user's and is written through.
    UserDocument,
};

// Writes through a temporary file renamed over the target, so a failure
// leaves the old file whole. Returns the reason on failure (a full disk is
// named as such). What read() refuses as no regular file (a device, a pipe,
// a socket, a folder, or a link to one) is refused here too and left as it
// is; renaming a regular file over it would destroy it.
std::optional<QString> write(const QString& path, const QByteArray& bytes,
                             Access access = Access::Private);

// The reason write() gives for an errno value: "磁盘空间已满" for a full
// disk or quota, the system's own message otherwise.
QString failureText(int error);

// Why a file was not read.
struct ReadFailure {
    enum class Kind {
        Missing,    // nothing at that name, or a link that leads nowhere
        NotRegular, // a device, a pipe, a socket or a folder
        TooLarge,   // more than the caller's limit
        Unreadable, // no permission, or an error while reading
    };
    Kind kind = Kind::Unreadable;
    QString detail{};
};

// The bytes of a regular file of at most `maxBytes` (a link is followed when
// it ends at one). Anything else is refused without being opened for long or
// read past the limit, so a link to /dev/zero or a FIFO cannot exhaust memory
// or block. Refusals other than a missing file are logged; the file itself is
// never touched.
std::expected<QByteArray, ReadFailure> read(const QString& path, qint64 maxBytes);

// The file's text, read as above; none when it is missing, refused,
// unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString& path, qint64 maxBytes);

} // namespace AtomicFile
