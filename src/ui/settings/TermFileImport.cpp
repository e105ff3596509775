/*
 * Turns picked paths into one Outcome: each file is read up to a size limit, decoded strictly as
 * UTF-8 and normalised into term lines. A file that fails a step becomes a Refusal and the loop
 * goes on with the next, so one bad file does not cost the others. start() runs that same loop on
 * a pool thread and delivers the Outcome through a QFuture; refusalsText() later words the
 * refusals for the user. The test hook is the state shared between threads here, and a mutex
 * guards it.
 */
#include "ui/settings/TermFileImport.h"

#include "data/AtomicFile.h"
#include "data/UserTerms.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <expected>
#include <mutex>

namespace TermFileImport {

namespace {

using Reason = Refusal::Reason;

std::expected<QString, Reason> readText(const QString& path) {
    // Only a regular file, never read past the limit: a FIFO, a device or a
    // file that grows while it is read cannot block or fill the worker.
    const auto bytes = AtomicFile::read(path, maxFileBytes);
    if (!bytes) {
        return std::unexpected(bytes.error().kind == AtomicFile::ReadFailure::Kind::TooLarge ? Reason::TooLarge
                                                                                               : Reason::Unreadable);
    }
    // Stateless makes a multi-byte sequence cut off at the end of the bytes an error, instead of a
    // remainder kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy proxy; converting it to QString does the decoding, so hasError()
    // means something only after this line.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0'))) {
        return std::unexpected(Reason::NotText);
    }
    return text;
}

QString reasonText(Reason reason) {
    switch (reason) {
    case Reason::TooLarge:
        // Whole megabytes by integer division: 4 * 1024 * 1024 gives 4. A limit that is not a
        // whole number of megabytes would be shown rounded down.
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

namespace {

std::mutex hookMutex;
std::function<void()> beforeRead;

} // namespace

void setBeforeReadForTesting(std::function<void()> hook) {
    const std::scoped_lock lock(hookMutex);
    beforeRead = std::move(hook);
}

QFuture<Outcome> start(const QStringList& paths) {
    std::function<void()> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that blocks
        // does not hold up setBeforeReadForTesting().
        const std::scoped_lock lock(hookMutex);
        hook = beforeRead;
    }
    // Both captures are copies, as the caller's list may be gone before the worker runs.
    return QtConcurrent::run([paths, hook = std::move(hook)] {
        if (hook) {
            hook();
        }
        return read(paths);
    });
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
