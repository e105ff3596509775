#include "data/UserTextFile.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/DataLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

namespace UserTextFile {

namespace {

Refusal refusal(const QString& path, Refusal::Reason reason, qint64 limit, QString detail = {}) {
    return Refusal{.fileName = QFileInfo(path).fileName(),
                   .reason = reason,
                   .limitBytes = limit,
                   .detail = std::move(detail)};
}

Refusal::Reason reasonOf(AtomicFile::ReadFailure::Kind kind) {
    using Kind = AtomicFile::ReadFailure::Kind;
    switch (kind) {
    case Kind::NotRegular:
        return Refusal::Reason::NotRegular;
    case Kind::TooLarge:
        return Refusal::Reason::TooLarge;
    case Kind::Missing:
    case Kind::Unreadable:
        break;
    }
    return Refusal::Reason::Unreadable;
}

} // namespace

QString Refusal::description() const {
    switch (reason) {
    case Reason::NotRegular:
        return QStringLiteral("%1 不是普通文件（可能是文件夹、设备、管道或指向它们的链接）")
            .arg(fileName);
    case Reason::TooLarge:
        return QStringLiteral("%1 超过 %2 MB 的大小上限")
            .arg(fileName)
            .arg(limitBytes / (1024 * 1024));
    case Reason::NotUTF8:
        return QStringLiteral("%1 不是 UTF-8 编码的文本（可能以 GBK 或 UTF-16 保存）")
            .arg(fileName);
    case Reason::Unreadable:
        return QStringLiteral("无法读取 %1，请检查文件权限").arg(fileName);
    case Reason::WriteFailed:
        return QStringLiteral("无法写入 %1，请检查磁盘空间或权限").arg(fileName);
    case Reason::Link:
        return QStringLiteral("%1 是符号链接").arg(fileName);
    }
    return {};
}

QString Refusal::whyNotWritten() const {
    if (reason == Reason::WriteFailed) {
        return description();
    }
    if (reason == Reason::Link) {
        return description() + QStringLiteral("，为免写到链接所指之处未写入该文件");
    }
    return description() + QStringLiteral("，为免覆盖原有内容未写入该文件");
}

Stamp stamp(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return Stamp{.exists = true,
                 .device = quint64(info.st_dev),
                 .inode = quint64(info.st_ino),
                 .mode = quint32(info.st_mode),
                 .size = qint64(info.st_size),
                 .modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                 .changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

bool mayReadDifferently(const Stamp& then, const Stamp& now, bool unreadable) {
    if (unreadable) {
        return then != now;
    }
    return then.exists != now.exists || then.device != now.device || then.inode != now.inode ||
           (then.mode & S_IFMT) != (now.mode & S_IFMT) || then.size != now.size ||
           then.modifiedNs != now.modifiedNs;
}

Loaded<QString> read(const QString& path, qint64 maxBytes) {
    const auto bytes = AtomicFile::read(path, maxBytes);
    if (!bytes) {
        if (bytes.error().kind == AtomicFile::ReadFailure::Kind::Missing) {
            return {};
        }
        return {.status = Status::Refused,
                .refusal =
                    refusal(path, reasonOf(bytes.error().kind), maxBytes, bytes.error().detail)};
    }
    // The decoder drops a leading byte-order mark, as editors that write
    // one expect.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        qCWarning(lcData).noquote() << "not reading" << path + QStringLiteral(":") << "not UTF-8";
        return {.status = Status::Refused,
                .refusal = refusal(path, Refusal::Reason::NotUTF8, maxBytes)};
    }
    return {.status = Status::Read, .value = std::move(text)};
}

std::optional<Refusal> write(const QString& path, qint64 maxBytes, const QByteArray& bytes) {
    // Read again rather than trusting what was read before: the file may
    // have been replaced since.
    if (const Loaded<QString> current = read(path, maxBytes); current.wasRefused()) {
        qCWarning(lcData).noquote()
            << "not writing over" << path + QStringLiteral(":") << current.refusal->description();
        return current.refusal;
    }
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        qCWarning(lcData).noquote() << "not writing through the symbolic link" << path;
        return refusal(path, Refusal::Reason::Link, maxBytes);
    }
    if (const auto failure = AtomicFile::write(path, bytes)) {
        return refusal(path, Refusal::Reason::WriteFailed, maxBytes, *failure);
    }
    return std::nullopt;
}

std::expected<void, Refusal> save(const QString& path, qint64 maxBytes, const QString& header,
                                  const QString& body) {
    DataFolder::ensureExists();
    if (auto refusal = write(path, maxBytes, (header + body).toUtf8())) {
        return std::unexpected(std::move(*refusal));
    }
    return {};
}

void ensure(const QString& path, qint64 maxBytes, const QString& header) {
    if (!QFile::exists(path)) {
        (void)save(path, maxBytes, header, {});
    }
}

} // namespace UserTextFile
