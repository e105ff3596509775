#pragma once

// Small helpers shared by the core application-state tests.

#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/HistoryController.h"
#include "data/DataFolder.h"
#include "data/SavedSession.h"
#include "data/SessionStore.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <memory>


inline TranscriptLine makeLine(const QString& text, const QDateTime& date = QDateTime(QDate(2026, 3, 14), QTime(9, 0))) {
    TranscriptLine line;
    line.text = text;
    line.date = date;
    return line;
}

inline void appendLines(AppState& state, const QStringList& texts) {
    QDateTime date(QDate(2026, 3, 14), QTime(9, 0));
    for (const QString& text : texts) {
        state.session()->transcript().append(makeLine(text, date));
        date = date.addSecs(5);
    }
}

inline QStringList texts(const AppState& state) {
    QStringList out;
    for (const TranscriptLine& line : state.session()->transcript().lines()) {
        out.append(line.text);
    }
    return out;
}

inline QStringList texts(const SavedSession& session) {
    QStringList out;
    for (const SavedSession::Line& line : session.lines) {
        out.append(line.text);
    }
    return out;
}

inline SavedSession makeSession(const QStringList& lines, const QDateTime& date) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = date;
    session.language = QStringLiteral("auto");
    session.source = QStringLiteral("系统音频");
    QDateTime at = date;
    for (const QString& text : lines) {
        session.lines.append({.text = text, .date = at});
        at = at.addSecs(3);
    }
    return session;
}

inline QString draftPath() {
    return DataFolder::filePath(QStringLiteral("active_draft.json"));
}

// The draft on disk as it is now, without waiting for queued writes: for
// steps that must have let their write land themselves, and for drafts that
// another process wrote. None when absent or unreadable.
inline std::optional<SavedSession> draftOnDisk() {
    QFile file(draftPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    auto session = SavedSession::decode(file.readAll());
    return session ? std::optional<SavedSession>(*session) : std::nullopt;
}

// The draft on disk once every queued write has run; none when absent.
inline std::optional<SavedSession> readDraft() {
    SessionStore::waitForDraftWrites();
    return draftOnDisk();
}

inline QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString sessionLogText() {
    return readText(DataFolder::filePath(QStringLiteral("session.log")));
}

// Puts a folder where a file is expected, so every write to it fails (the
// tests run as root, where permissions would not stop a write).
inline void blockWritesTo(const QString& path) {
    QFile::remove(path);
    QDir().mkpath(path);
}

inline bool waitForHistory(AppState& state) {
    return waitFor(state.history()->loaded());
}
