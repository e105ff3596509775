#include "app/AppState.h"

#include "app/DesktopPort.h"
#include "app/DomainSettings.h"
#include "app/HistoryController.h"
#include "app/LineEditing.h"
#include "app/TranscriptMapping.h"
#include "data/SessionStore.h"

std::unique_ptr<LineEditing> AppState::makeLineEditing() {
    return std::make_unique<LineEditing>(
        transcript(),
        LineEditing::Hooks{
            .showNotice = [this](const QString& text) { assignNotice(text); },
            .persist = [this] { persistEdits(); },
            .sessionOnScreen =
                [this] { return viewingHistory() ? viewingHistory()->id : currentSessionID(); },
            .reviewing = [this] { return viewingHistory().has_value(); },
            .userTerms = [this] { return domain_->userTerms(); },
            .rememberTermLine =
                [this](const QString& line) { return domain_->addCorrectionLine(line); },
            .copyText =
                [this](const QString& text) {
                    if (env_->desktop) {
                        env_->desktop->copyText(text);
                    }
                }},
        this);
}

void AppState::persistEdits() {
    if (!viewingHistory()) {
        assignDraftDirty(true);
        saveDraftIfDirty();
        return;
    }
    SavedSession copy = *viewingHistory();
    copy.lines = TranscriptMapping::storedLines(transcript().lines());
    if (!SessionStore::save(copy)) {
        assignNotice(QStringLiteral("保存历史会话修改失败，请检查磁盘空间或权限。"));
        return;
    }
    assignViewingHistory(copy);
    // The list reads the rewritten file again (its title and counts may
    // have changed), and nothing else.
    history_->reload();
}
