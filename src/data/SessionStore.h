#pragma once

#include "data/SavedSession.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

// The history of recorded sessions (one JSON file per session in the data
// folder's "sessions" folder) and the autosaved draft "active_draft.json".
// Failures are reported by results only; the two writes also log a line
// to the "quillmere.data" category. Everything but the draft writes runs on
// the caller's thread.
namespace SessionStore {

// History files and the draft larger than this are skipped (and logged) when
// read, never changed: a session of 20,000 lines takes about 2 MB.
inline constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

// `name` inside the data folder.
QString storeURL(const QString& name);

// "yyyy-MM-dd HH.mm.ss <UUID>.json", the start date in local time.
QString fileName(const SavedSession& session);

// The history file holding that session: by its UUID in the file name, else
// by the UUID's first four characters in the name and the id inside.
std::optional<QString> fileURL(const QUuid& id);

// Every readable history session, newest first; unreadable files are skipped.
// Reads every line of every file: the history list itself comes from
// HistoryIndex, which reads only what changed.
QList<SavedSession> loadAll();

// The folder of the history files.
QString sessionsFolder();

// The whole session in the history file of that name (inside the sessions
// folder), or why it cannot be read, in Chinese.
std::expected<SavedSession, QString> readHistoryFile(const QString& fileName);

// Writes the session into its existing history file, else a new one.
bool save(const SavedSession& session);

// Rewrites that session's file with the trimmed title (none when blank):
// the session as stored now, or why it was left as it was, in Chinese.
std::expected<SavedSession, QString> rename(const QUuid& id, const QString& title);

// Removes that session's history file, or says why it was not, in Chinese
// (no file holds that session, the folder is a link, the system refused).
std::expected<void, QString> remove(const QUuid& id);

// Queues saveDraft() of a copy of the session on the draft queue and returns
// at once. Draft writes run one at a time, in the order scheduled.
// `onChange`, when given, is called on the draft queue with the reason of a
// failed write, or with none when a write succeeds after one failed; not when
// the write before ended the same way: a draft that keeps failing the same
// way every autosave is reported once, and so is its end.
void scheduleDraftSave(const SavedSession& session,
                       std::function<void(const std::optional<QString>& failure)> onChange = {});

// Writes the draft, or removes it for a session without lines and terms,
// and returns the reason when that failed. Meant for the draft queue;
// scheduleDraftSave() puts it there. While a leftover draft that could not
// be moved aside holds the draft's name, it neither writes nor removes.
std::optional<QString> saveDraft(const SavedSession& session);

// Queues the removal of the draft and returns at once. It runs after every
// draft write scheduled before this call, so no earlier write can bring the
// draft back; waitForDraftWrites() waits for it.
void clearDraft();

// Blocks until every draft write scheduled so far has run.
void waitForDraftWrites();

// The same, giving up after `limit`; true when the writes have all run. For
// the exit, which must not hang on a stuck disk.
bool waitForDraftWrites(std::chrono::milliseconds limit);
// The same, giving up at `deadline`, for an exit that shares one time limit
// among several waits.
bool waitForDraftWrites(std::chrono::steady_clock::time_point deadline);

// What the launch found of drafts left by an earlier run.
struct DraftRecovery {
    // Moved into the history: the leftover draft, and drafts kept aside by
    // earlier launches that the history can take now.
    QList<SavedSession> recovered{};
    // The leftover draft could not go into the history, or could not be
    // read: it now stands under this name in the data folder, kept whole,
    // and the next session's draft goes where it was.
    std::optional<QString> keptAs{};
    // Its line count when it could be read, and why it stayed out of the
    // history, in Chinese ("磁盘空间已满", "无法读取（…）").
    std::optional<qsizetype> keptLines{};
    QString keptReason{};
    // It could be neither archived nor moved: until the next launch no draft
    // is written (or removed) in its place.
    bool draftSlotHeld = false;
};

// At launch, before anything writes a draft: moves a leftover draft with
// content into the history, removes an empty one, and moves one that the
// history cannot take (a full disk, a "sessions" that is no writable folder)
// or that cannot be read aside, never writing over it. Drafts kept aside
// before are taken into the history once it can take them.
DraftRecovery recoverDraft();

} // namespace SessionStore
