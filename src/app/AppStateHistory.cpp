#include "app/AppState.h"

#include "app/MainThreadPost.h"
#include "app/TranscriptMapping.h"
#include "data/SessionStore.h"

#include <QtConcurrent/QtConcurrentRun>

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
    // Lines that awaited a correction are gone; a running explainer need not
    // hold back for them.
    updateExplainerDeferFlag();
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
        SessionStore::scheduleDraftSave(*snapshot);
    } else {
        SessionStore::clearDraft();
    }
}

QFuture<void> AppState::reloadHistorySessions() {
    // After the termination handler nobody looks at the list any more, and
    // the process is about to end: reading a thousand files now would only
    // hold up the exit.
    if (hasHandledTermination_) {
        return QtFuture::makeReadyFuture();
    }
    // Only the newest reload may publish: it began after the latest change
    // to the files, so an older one could only show less.
    const quint64 generation = ++historyGeneration_;
    historyLoad_ =
        continueOnMainThread(this, QtConcurrent::run([] { return SessionStore::loadAll(); }),
                             [this, generation](const QList<SavedSession>& sessions) {
                                 if (generation == historyGeneration_) {
                                     historySessionList().setSessions(sessions);
                                 }
                             });
    return historyLoad_;
}
