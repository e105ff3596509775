#include "data/SessionStore.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/DataLogging.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace SessionStore {

namespace {

const QString sessionsFolderName = QStringLiteral("sessions");
const QString draftName = QStringLiteral("active_draft.json");

SerialQueue& draftQueue() {
    // Created on first use and kept for the life of the process; destroying
    // it at exit runs the writes still queued. The logging category those
    // writes may use is made first, so it is destroyed after the queue.
    lcData();
    static SerialQueue queue("com.oskel.quillmere.draft");
    return queue;
}

// The JSON files of the sessions folder, in name order; empty when the
// folder cannot be listed.
QFileInfoList historyFiles() {
    QDir dir(storeURL(sessionsFolderName));
    if (!dir.exists()) {
        return {};
    }
    QFileInfoList files;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.suffix() == QLatin1String("json")) {
            files.append(info);
        }
    }
    return files;
}

std::optional<SavedSession> readSession(const QString& path) {
    const auto bytes = AtomicFile::read(path, maxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    auto session = SavedSession::decode(*bytes);
    if (!session) {
        return std::nullopt;
    }
    return std::move(*session);
}

void removeDraftFile() {
    QFile::remove(storeURL(draftName));
}

} // namespace

QString storeURL(const QString& name) {
    return DataFolder::filePath(name);
}

QString fileName(const SavedSession& session) {
    return QLocale::c().toString(session.date.toLocalTime(),
                                 QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
           QLatin1Char(' ') + upperCaseUuid(session.id) + QStringLiteral(".json");
}

std::optional<QString> fileURL(const QUuid& id) {
    const QFileInfoList files = historyFiles();
    const QString key = id.toString(QUuid::WithoutBraces).toLower();
    for (const QFileInfo& info : files) {
        if (info.fileName().toLower().contains(key)) {
            return info.filePath();
        }
    }
    // A file renamed by hand is still found when its name keeps the start of
    // the UUID and its content has the id.
    const QString shortKey = key.left(4);
    for (const QFileInfo& info : files) {
        if (!info.fileName().toLower().contains(shortKey)) {
            continue;
        }
        const auto session = readSession(info.filePath());
        if (session && session->id == id) {
            return info.filePath();
        }
    }
    return std::nullopt;
}

QList<SavedSession> loadAll() {
    QList<SavedSession> sessions;
    for (const QFileInfo& info : historyFiles()) {
        if (auto session = readSession(info.filePath())) {
            sessions.append(std::move(*session));
        }
    }
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const SavedSession& a, const SavedSession& b) { return a.date > b.date; });
    return sessions;
}

QString sessionsFolder() {
    return storeURL(sessionsFolderName);
}

std::expected<SavedSession, QString> readHistoryFile(const QString& fileName) {
    using Kind = AtomicFile::ReadFailure::Kind;
    const auto bytes =
        AtomicFile::read(sessionsFolder() + QLatin1Char('/') + fileName, maxFileBytes);
    if (!bytes) {
        switch (bytes.error().kind) {
        case Kind::Missing:
            return std::unexpected(QStringLiteral("文件已不存在"));
        case Kind::NotRegular:
            return std::unexpected(QStringLiteral("不是普通文件"));
        case Kind::TooLarge:
            return std::unexpected(QStringLiteral("文件过大"));
        case Kind::Unreadable:
            break;
        }
        return std::unexpected(QStringLiteral("无法读取（%1）").arg(bytes.error().detail));
    }
    auto session = SavedSession::decode(*bytes);
    if (!session) {
        return std::unexpected(session.error().description());
    }
    return std::move(*session);
}

bool save(const SavedSession& session) {
    const QString folder = storeURL(sessionsFolderName);
    if (!DataFolder::ensureFolder(sessionsFolderName)) {
        qCWarning(lcData).noquote()
            << "SessionStore save failed: " + QStringLiteral("无法创建文件夹 %1").arg(folder);
        return false;
    }
    const QString target =
        fileURL(session.id).value_or(folder + QLatin1Char('/') + fileName(session));
    if (const auto failure = AtomicFile::write(target, session.encode(true))) {
        qCWarning(lcData).noquote() << "SessionStore save failed: " + *failure;
        return false;
    }
    return true;
}

std::optional<SavedSession> rename(const QUuid& id, const QString& title) {
    const auto path = fileURL(id);
    if (!path) {
        return std::nullopt;
    }
    auto session = readSession(*path);
    if (!session) {
        return std::nullopt;
    }
    const QString trimmed = title.trimmed();
    session->title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (AtomicFile::write(*path, session->encode(true))) {
        return std::nullopt;
    }
    return session;
}

bool remove(const QUuid& id) {
    const auto path = fileURL(id);
    return path && QFile::remove(*path);
}

void scheduleDraftSave(const SavedSession& session,
                       std::function<void(const QString& reason)> onFailure) {
    draftQueue().submit([copy = session, onFailure = std::move(onFailure)] {
        // Only the draft queue touches it.
        static std::optional<QString> lastFailure;
        const std::optional<QString> failure = saveDraft(copy);
        if (failure && failure != lastFailure && onFailure) {
            onFailure(*failure);
        }
        lastFailure = failure;
    });
}

std::optional<QString> saveDraft(const SavedSession& session) {
    if (!session.hasContent()) {
        removeDraftFile();
        return std::nullopt;
    }
    std::optional<QString> failure;
    if (!DataFolder::ensureExists()) {
        failure = QStringLiteral("无法创建文件夹 %1").arg(DataFolder::path());
    } else {
        failure = AtomicFile::write(storeURL(draftName), session.encode(false));
    }
    if (failure) {
        qCWarning(lcData).noquote() << "SessionStore saveDraft failed: " + *failure;
    }
    return failure;
}

void clearDraft() {
    SerialQueue& queue = draftQueue();
    if (queue.isCurrent()) {
        removeDraftFile();
        return;
    }
    // Behind the writes already queued, so it supersedes them; waiting here
    // would hold the caller (the main thread) until a queue of large drafts
    // had been written.
    (void)queue.submit(removeDraftFile);
}

void waitForDraftWrites() {
    draftQueue().waitUntilIdle();
}

bool waitForDraftWrites(std::chrono::milliseconds limit) {
    return waitForDraftWrites(std::chrono::steady_clock::now() + limit);
}

bool waitForDraftWrites(std::chrono::steady_clock::time_point deadline) {
    SerialQueue& queue = draftQueue();
    if (queue.isCurrent()) {
        return true;
    }
    // A marker behind the writes already queued; when the wait gives up it
    // stays queued and runs later, harmlessly.
    return queue.submit([] {}).wait_until(deadline) == std::future_status::ready;
}

std::optional<SavedSession> recoverDraft() {
    const QString path = storeURL(draftName);
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    auto session = readSession(path);
    if (!session) {
        return std::nullopt;
    }
    // At launch nothing else is queued yet, and the caller reports the draft
    // as moved: it is gone when this returns.
    if (!session->hasContent()) {
        clearDraft();
        waitForDraftWrites();
        return std::nullopt;
    }
    if (!save(*session)) {
        return std::nullopt;
    }
    clearDraft();
    waitForDraftWrites();
    return session;
}

} // namespace SessionStore
