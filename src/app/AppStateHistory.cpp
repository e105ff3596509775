#include "app/AppState.h"

#include "app/ExportController.h"
#include "app/HistoryWorker.h"
#include "app/MainThreadPost.h"
#include "app/TranscriptMapping.h"
#include "data/SessionStore.h"

namespace {

bool isInSession(AppState::Phase phase) {
    return phase == AppState::Phase::Running || phase == AppState::Phase::Starting;
}

} // namespace

void AppState::newSession() {
    if (editingLineID()) {
        commitEdit(false);
    }
    if (viewingHistory()) {
        closeHistory();
        return;
    }
    // A running capture goes on: what it hears next opens the new session.
    if (archiveCurrentSession()) {
        resetSession();
    }
}

void AppState::closeHistory() {
    // The edit still belongs to the reviewed session and goes into its file.
    if (editingLineID()) {
        commitEdit(false);
    }
    assignViewingHistory(std::nullopt);
    resetSession();
}

bool AppState::archiveCurrentSession() {
    // Microphone lines still waiting for the other side belong in it.
    releaseHeldSelfLines(true);
    const QDateTime date = transcript().isEmpty() ? env_->now() : transcript().at(0).date;
    const auto snapshot = sessionSnapshot(currentSessionID(), date);
    if (!snapshot) {
        SessionStore::clearDraft();
        return true;
    }
    if (!SessionStore::save(*snapshot)) {
        assignNotice(QStringLiteral("历史会话保存失败，原内容仍保留在界面上。"));
        return false;
    }
    // Behind every draft write already queued, so none of them can bring the
    // archived session back as a leftover draft.
    SessionStore::clearDraft();
    assignDraftDirty(false);
    keepArchivedForFinishing(*snapshot);
    reloadHistorySessions();
    return true;
}

void AppState::resetSession() {
    cancelAndDrop(correctionTask);
    cancelAndDrop(retroTask);
    assignEditingLineID(std::nullopt);
    assignEditingDraft(QString());
    assignLastDeletedLine(std::nullopt);
    assignPendingTermSuggestion(std::nullopt);
    transcript().setLines({});
    terms().setCards({});
    assignPeerInterim(QString());
    assignSelfInterim(QString());
    assignInterimText(QString());
    assignRetroProcessed({});
    assignCurrentSessionID(QUuid::createUuid());
    assignCurrentSessionStartDate(env_->now());
    assignDraftDirty(false);
    SessionStore::clearDraft();
}

void AppState::openHistorySession(const SavedSession& session) {
    if (editingLineID()) {
        commitEdit(false);
    }
    if (!viewingHistory()) {
        if (!archiveCurrentSession()) {
            return;
        }
        if (isInSession(phase())) {
            stop();
        }
    }
    assignEditingLineID(std::nullopt);
    assignEditingDraft(QString());
    assignLastDeletedLine(std::nullopt);
    assignPendingTermSuggestion(std::nullopt);

    QList<TranscriptLine> lines;
    lines.reserve(session.lines.size());
    for (const SavedSession::Line& stored : session.lines) {
        lines.append(TranscriptMapping::toScreen(stored));
    }
    transcript().setLines(lines);
    QList<TermCard> cards;
    cards.reserve(session.terms.size());
    for (const SavedSession::Term& stored : session.terms) {
        cards.append(TranscriptMapping::toScreen(stored));
    }
    terms().setCards(cards);

    assignPeerInterim(QString());
    assignSelfInterim(QString());
    assignInterimText(QString());
    assignViewingHistory(session);
}

void AppState::renameHistorySession(const QUuid& id, const QString& title) {
    const auto renamed = SessionStore::rename(id, title);
    if (!renamed) {
        return;
    }
    if (viewingHistory() && viewingHistory()->id == id) {
        assignViewingHistory(renamed);
    }
    reloadHistorySessions();
}

void AppState::deleteHistorySession(const QUuid& id) {
    if (!SessionStore::remove(id)) {
        return;
    }
    if (viewingHistory() && viewingHistory()->id == id) {
        // Closing a review commits its open edit, which would write the
        // deleted session's file anew: the edit goes with the session.
        cancelEdit();
        closeHistory();
    }
    reloadHistorySessions();
}

std::optional<SavedSession> AppState::sessionSnapshot(const std::optional<QUuid>& id,
                                                      const std::optional<QDateTime>& date) const {
    if (transcript().isEmpty() && terms().isEmpty()) {
        return std::nullopt;
    }
    SavedSession session;
    session.id = id.value_or(currentSessionID());
    session.date = date ? *date : (transcript().isEmpty() ? currentSessionStartDate() : transcript().at(0).date);
    session.language = rawValue(language());
    session.source = sourceDisplayName();
    session.lines = TranscriptMapping::storedLines(transcript().lines());
    session.terms.reserve(terms().count());
    for (const TermCard& card : terms().cards()) {
        session.terms.append(TranscriptMapping::toStored(card));
    }
    return session;
}

void AppState::saveDraftIfDirty() {
    if (viewingHistory() || !draftDirty()) {
        return;
    }
    // Cleared before the write, so a failed write waits for the next change.
    assignDraftDirty(false);
    if (const auto snapshot = sessionSnapshot(currentSessionID())) {
        SessionStore::scheduleDraftSave(
            *snapshot, [self = QPointer<AppState>(this)](const QString& reason) {
                postToMainThread(self, [reason](AppState& state) {
                    state.assignNotice(
                        QStringLiteral("未能自动保存会话草稿 active_draft.json：%1。").arg(reason));
                });
            });
    } else {
        SessionStore::clearDraft();
    }
}

QFuture<void> AppState::reloadHistorySessions() {
    // After the termination handler nobody looks at the list any more, and
    // the process is about to end: reading the folder now would only hold
    // up the exit.
    if (hasHandledTermination_) {
        return QtFuture::makeReadyFuture();
    }
    historyLoad_ = history_->refresh();
    return historyLoad_;
}

QFuture<void> AppState::withHistorySession(const HistoryEntry& entry,
                                           std::function<void(const SavedSession&)> then) {
    return continueOnMainThread(
        this, history_->read(entry.fileName),
        [this, then = std::move(then)](const std::expected<SavedSession, QString>& read) {
            if (!read) {
                assignNotice(QStringLiteral("读取历史会话失败：") + read.error());
                // The list showed a file that is gone or changed.
                reloadHistorySessions();
                return;
            }
            then(*read);
        });
}

QFuture<void> AppState::openHistoryEntry(const HistoryEntry& entry) {
    const quint64 generation = ++historyOpenGeneration_;
    return withHistorySession(entry, [this, generation](const SavedSession& session) {
        if (generation == historyOpenGeneration_) {
            openHistorySession(session);
        }
    });
}

QFuture<void> AppState::copyHistoryEntryMarkdown(const HistoryEntry& entry) {
    return withHistorySession(
        entry, [this](const SavedSession& session) { exports_->copyMarkdownToClipboard(session); });
}

QFuture<void> AppState::exportHistoryEntry(const HistoryEntry& entry) {
    return withHistorySession(
        entry, [this](const SavedSession& session) { exports_->exportStructuredHTML(session); });
}
