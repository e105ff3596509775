#include "data/SessionStore.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/DataLogging.h"
#include "data/FolderHandle.h"
#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace SessionStore {

namespace {

const QString sessionsFolderName = QStringLiteral("sessions");
const QString draftName = QStringLiteral("active_draft.json");
// Leftover drafts moved aside at launch: those that read are taken into the
// history by a later launch; those that do not are only kept.
const QString keptDraftPrefix = QStringLiteral("active_draft-kept-");
const QString unreadableDraftPrefix = QStringLiteral("active_draft-unreadable-");

// A leftover draft that could be neither archived nor moved aside still
// holds the draft's name: nothing may write over it or remove it.
std::atomic<bool> draftSlotHeld{false};
// How the last draft write ended; only the draft queue touches it.
std::optional<QString> lastDraftFailure;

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

void removeDraftFile() {
    if (!draftSlotHeld) {
        QFile::remove(storeURL(draftName));
    }
}

std::optional<QString> saveOrWhy(const SavedSession& session) {
    // Made (0700) and checked here, so the reason names the folder: a
    // "sessions" that is a link takes no transcript anywhere else.
    if (const auto folder = FolderHandle::open(sessionsFolder(), FolderHandle::Missing::Create);
        !folder) {
        return folder.error();
    }
    const QString target =
        fileURL(session.id)
            .value_or(storeURL(sessionsFolderName) + QLatin1Char('/') + fileName(session));
    return AtomicFile::write(target, session.encode(true));
}

QString goneText() {
    return QStringLiteral("文件已不存在");
}

QString whyUnread(const AtomicFile::ReadFailure& failure) {
    using Kind = AtomicFile::ReadFailure::Kind;
    switch (failure.kind) {
    case Kind::Missing:
        return goneText();
    case Kind::NotRegular:
        return QStringLiteral("不是普通文件");
    case Kind::TooLarge:
        return QStringLiteral("文件过大");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("无法读取（%1）").arg(failure.detail);
}

// The session a file holds, or why it holds none, in Chinese.
std::expected<SavedSession, QString> readSession(const QString& path) {
    const auto bytes = AtomicFile::read(path, maxFileBytes);
    if (!bytes) {
        return std::unexpected(whyUnread(bytes.error()));
    }
    auto session = SavedSession::decode(*bytes);
    if (!session) {
        return std::unexpected(session.error().description());
    }
    return std::move(*session);
}

// Renames the draft to `prefix` + the time + ".json" beside it, never over
// an existing file; the new name, or none.
std::optional<QString> moveDraftAside(const QString& prefix) {
    const QByteArray from = QFile::encodeName(storeURL(draftName));
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = prefix + stamp +
                             (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString()) +
                             QStringLiteral(".json");
        const QByteArray to = QFile::encodeName(storeURL(name));
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            return name;
        }
        if (errno == EINVAL && !QFileInfo::exists(storeURL(name)) &&
            std::rename(from.constData(), to.constData()) == 0) {
            return name; // a file system without the no-replace rename
        }
        if (errno != EEXIST && errno != EINVAL) {
            qCWarning(lcData).noquote()
                << "cannot move the leftover draft aside:" << AtomicFile::failureText(errno);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Drafts kept aside by earlier launches, oldest first, into the history;
// each leaves its name once it is there.
QList<SavedSession> archiveKeptDrafts() {
    QList<SavedSession> archived;
    const QFileInfoList kept =
        QDir(DataFolder::path())
            .entryInfoList({keptDraftPrefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : kept) {
        const auto session = readSession(info.filePath());
        if (!session) {
            continue;
        }
        if (session->hasContent()) {
            if (saveOrWhy(*session)) {
                break; // the history still cannot take it, nor the ones after
            }
            archived.append(*session);
        }
        QFile::remove(info.filePath());
    }
    return archived;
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
    return readSession(sessionsFolder() + QLatin1Char('/') + fileName);
}

bool save(const SavedSession& session) {
    if (const auto failure = saveOrWhy(session)) {
        qCWarning(lcData).noquote() << "SessionStore save failed: " + *failure;
        return false;
    }
    return true;
}

std::expected<SavedSession, QString> rename(const QUuid& id, const QString& title) {
    const auto path = fileURL(id);
    if (!path) {
        return std::unexpected(goneText());
    }
    auto session = readSession(*path);
    if (!session) {
        return session;
    }
    const QString trimmed = title.trimmed();
    session->title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (const auto failure = AtomicFile::write(*path, session->encode(true))) {
        return std::unexpected(*failure);
    }
    return session;
}

std::expected<void, QString> remove(const QUuid& id) {
    const auto path = fileURL(id);
    if (!path) {
        return std::unexpected(goneText());
    }
    // Through the folder reached without following a link: a "sessions"
    // that is one would have the file removed wherever it points.
    const auto folder = FolderHandle::open(sessionsFolder());
    if (!folder) {
        qCWarning(lcData).noquote() << "SessionStore remove refused: " + folder.error();
        return std::unexpected(folder.error());
    }
    if (::unlinkat(folder->fd(), QFile::encodeName(QFileInfo(*path).fileName()).constData(), 0) !=
        0) {
        return std::unexpected(errno == ENOENT ? goneText() : AtomicFile::failureText(errno));
    }
    return {};
}

void scheduleDraftSave(const SavedSession& session,
                       std::function<void(const std::optional<QString>& failure)> onChange) {
    draftQueue().submit([copy = session, onChange = std::move(onChange)] {
        const std::optional<QString> failure = saveDraft(copy);
        if (failure != lastDraftFailure && onChange) {
            onChange(failure);
        }
        lastDraftFailure = failure;
    });
}

std::optional<QString> saveDraft(const SavedSession& session) {
    if (!session.hasContent()) {
        removeDraftFile();
        return std::nullopt;
    }
    std::optional<QString> failure;
    if (draftSlotHeld) {
        failure = QStringLiteral("上次未归档的草稿仍占着 active_draft.json，为免覆盖未写入");
    } else if (!DataFolder::ensureExists()) {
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

DraftRecovery recoverDraft() {
    // A launch starts afresh: the first failure of its autosave is told.
    draftQueue().submit([] { lastDraftFailure.reset(); }).wait();
    draftSlotHeld = false;
    DraftRecovery result;
    result.recovered = archiveKeptDrafts();

    const QString path = storeURL(draftName);
    const auto bytes = AtomicFile::read(path, maxFileBytes);
    if (!bytes && bytes.error().kind == AtomicFile::ReadFailure::Kind::Missing) {
        return result;
    }
    std::optional<SavedSession> session;
    if (!bytes) {
        result.keptReason = whyUnread(bytes.error());
    } else if (auto decoded = SavedSession::decode(*bytes)) {
        session = std::move(*decoded);
    } else {
        result.keptReason = QStringLiteral("无法读取（%1）").arg(decoded.error().description());
    }
    // At launch nothing else is queued yet, and the caller reports the draft
    // as moved: it is gone when this returns.
    if (session && !session->hasContent()) {
        clearDraft();
        waitForDraftWrites();
        return result;
    }
    if (session) {
        const auto failure = saveOrWhy(*session);
        if (!failure) {
            clearDraft();
            waitForDraftWrites();
            result.recovered.append(std::move(*session));
            return result;
        }
        qCWarning(lcData).noquote() << "SessionStore save failed: " + *failure;
        result.keptReason = *failure;
        result.keptLines = session->lines.size();
    }
    // The next session's autosave would write over it: it moves aside, whole.
    result.keptAs = moveDraftAside(session ? keptDraftPrefix : unreadableDraftPrefix);
    result.draftSlotHeld = !result.keptAs;
    draftSlotHeld = result.draftSlotHeld;
    return result;
}

} // namespace SessionStore
