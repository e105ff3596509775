#include "ui/settings/TermFileImport.h"

#include "data/UserTerms.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <expected>

namespace TermFileImport {

namespace {

using Reason = Refusal::Reason;

std::expected<QString, Reason> readText(const QString& path) {
    // Only a regular file: a FIFO or a device would block the read or never
    // end it.
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::unexpected(Reason::Unreadable);
    }
    if (info.size() > maxFileBytes) {
        return std::unexpected(Reason::TooLarge);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(Reason::Unreadable);
    }
    // The file may have grown since it was measured: read one byte past the
    // limit to tell.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(Reason::Unreadable);
    }
    if (bytes.size() > maxFileBytes) {
        return std::unexpected(Reason::TooLarge);
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0'))) {
        return std::unexpected(Reason::NotText);
    }
    return text;
}

QString reasonText(Reason reason) {
    switch (reason) {
    case Reason::TooLarge:
        return QStringLiteral("超过 %1 MB").arg(maxFileBytes / (1024 * 1024));
    case Reason::NotText:
        return QStringLiteral("不是 UTF-8 编码的文本文件");
    case Reason::Unreadable:
        break;
    }
    return QStringLiteral("无法读取");
}

} // namespace

Outcome read(const QStringList& paths) {
    Outcome outcome;
    for (const QString& path : paths) {
        const auto text = readText(path);
        if (!text) {
            outcome.refused.append({.fileName = QFileInfo(path).fileName(), .reason = text.error()});
            continue;
        }
        outcome.lines += UserTerms::normalizedLines(*text);
    }
    return outcome;
}

QFuture<Outcome> start(const QStringList& paths) {
    return QtConcurrent::run([paths] { return read(paths); });
}

QString refusalsText(const QList<Refusal>& refused) {
    QStringList parts;
    for (const Refusal& refusal : refused) {
        parts.append(QStringLiteral("「") + refusal.fileName + QStringLiteral("」") + reasonText(refusal.reason) +
                     QStringLiteral("，未导入"));
    }
    return parts.join(QStringLiteral("；"));
}

} // namespace TermFileImport
