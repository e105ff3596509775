/*
 * Supplies the line editor with its hooks and saves edits to wherever the shown transcript
 * belongs. With no history session open, an edit marks the draft dirty and asks for it to be saved
 * at once; otherwise the lines are written into the stored session.
 */
#include "app/AppState.h"

#include "app/DesktopPort.h"
#include "app/DomainSettings.h"
#include "app/HistoryController.h"
#include "app/LineEditing.h"
#include "app/TranscriptMapping.h"
#include "data/SessionStore.h"

std::unique_ptr<LineEditing> AppState::makeLineEditing() {
    return std::make_unique<LineEditing>(
        session_->transcript(),
        LineEditing::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .persist = [this] { persistEdits(); },
            .sessionOnScreen =
                [this] { return session_->viewingHistory() ? session_->viewingHistory()->id : session_->currentSessionID(); },
            .reviewing = [this] { return session_->viewingHistory().has_value(); },
            .userTerms = [this] { return domain_->userTerms(); },
            .rememberTermLine =
                [this](const QString& line) { return domain_->addCorrectionLine(line); },
            .copyText =
                [this](const QString& text) {
                    // Without a desktop port the copy request is dropped silently.
                    if (env_->desktop) {
                        env_->desktop->copyText(text);
                    }
                }},
        this);
}

void AppState::persistEdits() {
    if (!session_->viewingHistory()) {
        session_->assignDraftDirty(true);
        saveDraftIfDirty();
        return;
    }
    // The edits go into a copy, so a failed save leaves the viewed session's record as it was. It
    // is replaced only after the store has accepted the new lines.
    SavedSession copy = *session_->viewingHistory();
    copy.lines = TranscriptMapping::storedLines(session_->transcript().lines());
    if (!SessionStore::save(copy)) {
        session_->assignNotice(QStringLiteral("保存历史会话修改失败，请检查磁盘空间或权限。"));
        return;
    }
    session_->assignViewingHistory(copy);
    // The list reads the rewritten file again (its title and counts may
    // have changed), and nothing else.
    history_->reload();
}
