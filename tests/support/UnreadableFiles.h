#pragma once

// What may stand under the name of a file the user edits by hand, and that
// the program cannot read as it expects: another encoding, a size over the
// limit, no file at all. Each is planted inside the test's own folders (a
// device node of its own, never one of /dev), and a snapshot tells whether
// a writer touched it.
#include "data/DataFolder.h"
#include "data/UserTextFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace UnreadableFiles {

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A list of 50 terms ("Kafka <= 卡夫卡" and 术语1 … 术语49) as a Chinese editor
// may save it.
inline QByteArray gbkList() {
    QByteArray bytes = "Kafka <= \xBF\xA8\xB7\xF2\xBF\xA8\n";
    for (int i = 1; i < 50; ++i) {
        bytes += "\xCA\xF5\xD3\xEF" + QByteArray::number(i) + "\n";
    }
    return bytes;
}

inline QByteArray utf16List() {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(QStringLiteral("Kafka <= 卡夫卡\nFlink\n"));
}

inline bool makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A character device with the null device's numbers, in the test's folder.
inline bool makeDevice(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

inline bool linkTo(const QString& target, const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return QFile::link(target, path);
}

// Beside the data folder's files, named after the file it stands in for.
inline QString elsewhere(const QString& path, const QString& what) {
    return DataFolder::filePath(QStringLiteral("elsewhere/") + what + QLatin1Char('-') +
                                QFileInfo(path).fileName());
}

struct Kind {
    const char* name;
    UserTextFile::Refusal::Reason reason;
    // Puts the thing at `path` (replacing what is there); false when the
    // machine cannot have it.
    std::function<bool(const QString& path, qint64 limit)> plant;
};

inline const std::vector<Kind>& kinds() {
    using Reason = UserTextFile::Refusal::Reason;
    static const std::vector<Kind> all = {
        {"GBK", Reason::NotUTF8, [](const QString& p, qint64) { return writeBytes(p, gbkList()); }},
        {"UTF-16", Reason::NotUTF8,
         [](const QString& p, qint64) { return writeBytes(p, utf16List()); }},
        {"one bad byte", Reason::NotUTF8,
         [](const QString& p, qint64) { return writeBytes(p, "Kafka\nFl\xFFink\n"); }},
        {"one byte over the limit", Reason::TooLarge,
         [](const QString& p, qint64 limit) {
             // Sparse: costs nothing on disk.
             QFile file(p);
             return writeBytes(p, "Kafka\n") && file.resize(limit + 1);
         }},
        {"FIFO", Reason::NotRegular, [](const QString& p, qint64) { return makeFifo(p); }},
        {"link to a FIFO", Reason::NotRegular,
         [](const QString& p, qint64) {
             const QString fifo = elsewhere(p, QStringLiteral("pipe"));
             return makeFifo(fifo) && linkTo(fifo, p);
         }},
        {"device", Reason::NotRegular, [](const QString& p, qint64) { return makeDevice(p); }},
        {"link to a device", Reason::NotRegular,
         [](const QString& p, qint64) {
             const QString device = elsewhere(p, QStringLiteral("null"));
             return makeDevice(device) && linkTo(device, p);
         }},
        {"folder", Reason::NotRegular,
         [](const QString& p, qint64) { return QFile::remove(p), QDir().mkpath(p); }},
    };
    return all;
}

// What stands at a path, as far as a writer could change it.
struct Snapshot {
    QString linkTarget;
    quint32 type = 0;
    qint64 size = 0;
    QByteArray head; // the first mebibyte of a regular file
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const QString& path) {
    const UserTextFile::Stamp stamp = UserTextFile::stamp(path);
    Snapshot s{QFileInfo(path).symLinkTarget(), stamp.mode & S_IFMT, stamp.size, {}};
    if (S_ISREG(stamp.mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            s.head = file.read(1 << 20);
        }
    }
    return s;
}

} // namespace UnreadableFiles
