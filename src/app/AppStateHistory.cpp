/*
 * Moves the screen between the live session, an empty new one and a stored one under review.
 * Leaving a live session follows a fixed order: commit the open edit, release held microphone
 * lines, save the snapshot, and only then replace the screen, so a failed save loses nothing.
 * While viewingHistory is set no draft is written, and leaving the review archives nothing. The
 * draft file covers the time between archives and is removed once the archive is written or
 * nothing is left to keep.
 */
#include "app/AppState.h"

#include "app/HistoryController.h"
#include "app/LineEditing.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/MainThreadPost.h"
#include "app/RetroCorrection.h"
#include "app/TranscriptMapping.h"
#include "data/SessionStore.h"

namespace {

bool isInSession(AppState::Phase phase) {
    return phase == AppState::Phase::Running || phase == AppState::Phase::Starting;
}

} // namespace

void AppState::newSession() {
    editing_->commitOpen();
    if (session_->viewingHistory()) {
        closeHistory();
        return;
    }
    // A running capture goes on: what it hears next opens the new session.
    if (archiveCurrentSession()) {
        // Reached with an empty screen as well, since archiving nothing counts as success; after a
        // failed save the lines and the session id stay.
        resetSession();
    }
}

void AppState::closeHistory() {
    // The edit still belongs to the reviewed session and goes into its file.
    editing_->commitOpen();
    session_->assignViewingHistory(std::nullopt);
    // The live session was archived when the review opened, so there is none to return to and an
    // empty one takes its place.
    resetSession();
}

bool AppState::archiveCurrentSession() {
    // Microphone lines still waiting for the other side belong in it.
    live_->releaseHeldLines();
    // Read after the held lines are released, since one of them may be the first line. A session
    // with cards but no lines is dated now.
    const QDateTime date =
        session_->transcript().isEmpty() ? env_->now() : session_->transcript().at(0).date;
    const auto snapshot = sessionSnapshot(session_->currentSessionID(), date);
    if (!snapshot) {
        SessionStore::clearDraft();
        return true;
    }
    if (!SessionStore::save(*snapshot)) {
        // The draft and its dirty flag are left alone here, so a pending autosave still goes
        // ahead.
        session_->assignNotice(QStringLiteral("历史会话保存失败，原内容仍保留在界面上。"));
        return false;
    }
    // Behind every draft write already queued, so none of them can bring the
    // archived session back as a leftover draft.
    SessionStore::clearDraft();
    session_->assignDraftDirty(false);
    live_->keepArchivedForFinishing(*snapshot);
    history_->reload();
    return true;
}

void AppState::resetSession() {
    correction_->cancel();
    retro_->reset();
    editing_->clear();
    session_->transcript().setLines({});
    session_->terms().setCards({});
    live_->clearInterim();
    // Late speech is matched by this id: a finishing run that recorded another one adds to the
    // archived session and not to the new one on screen.
    session_->assignCurrentSessionID(QUuid::createUuid());
    session_->assignCurrentSessionStartDate(env_->now());
    session_->assignDraftDirty(false);
    SessionStore::clearDraft();
}

void AppState::openHistorySession(const SavedSession& session) {
    editing_->commitOpen();
    // Going from one reviewed session to another skips this block: the live one was archived when
    // the first was opened.
    if (!session_->viewingHistory()) {
        if (!archiveCurrentSession()) {
            return;
        }
        if (isInSession(session_->phase())) {
            stop();
        }
    }
    editing_->clear();

    QList<TranscriptLine> lines;
    lines.reserve(session.lines.size());
    for (const SavedSession::Line& stored : session.lines) {
        lines.append(TranscriptMapping::toScreen(stored));
    }
    session_->transcript().setLines(lines);
    QList<TermCard> cards;
    cards.reserve(session.terms.size());
    for (const SavedSession::Term& stored : session.terms) {
        cards.append(TranscriptMapping::toScreen(stored));
    }
    session_->terms().setCards(cards);

    live_->clearInterim();
    // Set only once archiving has succeeded; from here on handleFinalText and updateInterimDisplay
    // return early, so live text cannot mix with the stored lines.
    session_->assignViewingHistory(session);
}

std::optional<SavedSession> AppState::sessionSnapshot(const std::optional<QUuid>& id,
                                                      const std::optional<QDateTime>& date) const {
    if (session_->transcript().isEmpty() && session_->terms().isEmpty()) {
        return std::nullopt;
    }
    SavedSession session;
    session.id = id.value_or(session_->currentSessionID());
    // Cards without lines show the difference: a draft passes no date and gets the session's
    // start, while an archive passes the current time and gets that.
    session.date = date ? *date
                        : (session_->transcript().isEmpty() ? session_->currentSessionStartDate()
                                                            : session_->transcript().at(0).date);
    session.language = rawValue(session_->language());
    session.source = sourceDisplayName();
    session.lines = TranscriptMapping::storedLines(session_->transcript().lines());
    session.terms.reserve(session_->terms().count());
    for (const TermCard& card : session_->terms().cards()) {
        session.terms.append(TranscriptMapping::toStored(card));
    }
    return session;
}

void AppState::saveDraftIfDirty() {
    if (session_->viewingHistory() || !session_->draftDirty()) {
        return;
    }
    // Cleared before the write, so a failed write waits for the next change.
    session_->assignDraftDirty(false);
    if (const auto snapshot = sessionSnapshot(session_->currentSessionID())) {
        // The notice stays while the draft cannot be written (a full disk
        // says so) and goes with the first write that lands.
        SessionStore::scheduleDraftSave(
            *snapshot, [self = QPointer<AppState>(this)](const std::optional<QString>& failure) {
                // The state's fields belong to the main thread, so the writer's report is handed
                // over and not applied where it arrives.
                postToMainThread(self, [failure](AppState& state) {
                    if (failure) {
                        state.session()->holdNotice(
                            StandingNotices::Topic::DraftNotSaved,
                            QStringLiteral("未能自动保存会话草稿 active_draft.json：%1。")
                                .arg(*failure));
                    } else {
                        state.session()->releaseNotice(StandingNotices::Topic::DraftNotSaved);
                    }
                });
            });
    } else {
        // Changed but now empty: a draft left from before would bring back content that is no
        // longer on screen.
        SessionStore::clearDraft();
    }
}

// Recovered sessions and a draft that stayed behind are separate topics, so one start can show
// both notices; with nothing recovered and nothing kept it shows none.
void AppState::reportDraftRecovery(const SessionStore::DraftRecovery& recovery) {
    using Topic = StandingNotices::Topic;
    if (recovery.recovered.size() == 1) {
        session_->holdNotice(
            Topic::DraftRecovered,
            QStringLiteral("已自动恢复上次未归档会话（%1 句），可在「历史会话」查看。")
                .arg(recovery.recovered.front().lines.size()));
    } else if (recovery.recovered.size() > 1) {
        qsizetype lines = 0;
        for (const SavedSession& session : recovery.recovered) {
            lines += session.lines.size();
        }
        session_->holdNotice(
            Topic::DraftRecovered,
            QStringLiteral("已自动恢复 %1 个未归档会话（共 %2 句），可在「历史会话」查看。")
                .arg(recovery.recovered.size())
                .arg(lines));
    }
    if (recovery.keptAs && recovery.keptLines) {
        session_->holdNotice(
            Topic::DraftKept,
            QStringLiteral("上次未归档的会话（%1 句）未能存入历史：%2。已原样保留为数据文件夹中的 "
                           "%3，不会被覆盖；空间或权限恢复后，下次启动时会自动归档。")
                .arg(*recovery.keptLines)
                .arg(recovery.keptReason, *recovery.keptAs));
    } else if (recovery.keptAs) {
        session_->holdNotice(
            Topic::DraftKept,
            QStringLiteral("上次的会话草稿%1，已原样保留为数据文件夹中的 %2，不会被覆盖。")
                .arg(recovery.keptReason, *recovery.keptAs));
    } else if (recovery.draftSlotHeld) {
        session_->holdNotice(
            Topic::DraftKept,
            QStringLiteral("上次的会话草稿 active_draft.json 未能存入历史（%1），也无法移到一旁；"
                           "为免覆盖，本次运行不会自动保存草稿。")
                .arg(recovery.keptReason));
    }
}
