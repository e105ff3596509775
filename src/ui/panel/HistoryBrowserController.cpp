#include "ui/panel/HistoryBrowserController.h"

#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "ui/panel/HistoryBrowserRules.h"

HistoryBrowserController::HistoryBrowserController(QObject* parent)
    : QObject(parent), sessions_(new HistoryFilterModel(this)),
      rowMenu_(new FunctionMenuSource([this] { return rowMenuEntries(); }, this)) {}

void HistoryBrowserController::setMenuSessionID(const QString& sessionID) {
    if (sessionID != menuSessionID_) {
        menuSessionID_ = sessionID;
        Q_EMIT menuSessionIDChanged();
    }
}

std::vector<MenuEntry> HistoryBrowserController::rowMenuEntries() {
    if (!find(menuSessionID_)) {
        return {};
    }
    std::vector<MenuEntry> entries;
    for (const HistoryBrowserRules::RowMenuEntry& row : HistoryBrowserRules::rowMenu(exportRunning())) {
        if (row.isSeparator) {
            entries.push_back(MenuEntry::separator());
            continue;
        }
        entries.push_back({.title = row.title,
                           .action = [this, id = menuSessionID_, action = int(row.action)] { runMenuAction(id, action); },
                           .isEnabled = row.isEnabled,
                           .isDestructive = row.isDestructive});
    }
    return entries;
}

void HistoryBrowserController::setState(AppState* state) {
    if (state == state_) {
        return;
    }
    disconnect(countConnection_);
    disconnect(loadingConnection_);
    state_ = state;
    sessions_->setSessions(state_ ? state_->history()->model() : nullptr);
    if (state_) {
        countConnection_ = connect(state_->history()->model(), &SessionListModel::countChanged,
                                   this, &HistoryBrowserController::totalChanged);
        loadingConnection_ = connect(state_->history()->model(), &SessionListModel::loadingChanged,
                                     this, &HistoryBrowserController::loadingChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT totalChanged();
    Q_EMIT loadingChanged();
}

int HistoryBrowserController::total() const {
    return state_ ? state_->history()->model()->count() : 0;
}

bool HistoryBrowserController::loading() const {
    return state_ && state_->history()->model()->loading();
}

QString HistoryBrowserController::loadingText() {
    return HistoryBrowserRules::loadingText();
}

QString HistoryBrowserController::searchingText() {
    return HistoryBrowserRules::searchingText();
}

QString HistoryBrowserController::headerTitle() const {
    return HistoryBrowserRules::headerTitle(total());
}

QString HistoryBrowserController::searchPlaceholder() {
    return HistoryBrowserRules::searchPlaceholder();
}

QString HistoryBrowserController::emptyText() {
    return HistoryBrowserRules::emptyArchiveText();
}

QString HistoryBrowserController::noMatchText(const QString& query) {
    return HistoryBrowserRules::noMatchText(query);
}

std::optional<HistoryEntry> HistoryBrowserController::find(const QString& sessionID) const {
    const QUuid id = QUuid::fromString(sessionID);
    if (!state_ || id.isNull()) {
        return std::nullopt;
    }
    const auto index = state_->history()->model()->indexOf(id);
    return index ? std::optional(state_->history()->model()->at(*index)) : std::nullopt;
}

void HistoryBrowserController::open(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        (void)state_->history()->open(*session);
        Q_EMIT closeRequested();
    }
}

QString HistoryBrowserController::renameDraft(const QString& sessionID) const {
    const auto session = find(sessionID);
    return session ? HistoryBrowserRules::renameDraft(*session) : QString();
}

void HistoryBrowserController::commitRename(const QString& sessionID, const QString& draft) {
    if (const auto session = find(sessionID)) {
        state_->history()->rename(session->id, draft);
    }
}

void HistoryBrowserController::remove(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        state_->history()->remove(session->id);
    }
}

void HistoryBrowserController::exportHTML(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        // The browser closes first: the export asks for a file in a dialog
        // of its own, once the session has been read.
        Q_EMIT closeRequested();
        (void)state_->history()->exportHTML(*session);
    }
}

void HistoryBrowserController::copyMarkdown(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        Q_EMIT closeRequested();
        (void)state_->history()->copyMarkdown(*session);
    }
}

void HistoryBrowserController::runMenuAction(const QString& sessionID, int action) {
    using HistoryBrowserRules::RowAction;
    switch (RowAction(action)) {
    case RowAction::ExportHTML:
        if (!exportRunning()) {
            exportHTML(sessionID);
        }
        break;
    case RowAction::CopyMarkdown:
        copyMarkdown(sessionID);
        break;
    case RowAction::Rename:
        if (find(sessionID)) {
            Q_EMIT renameRequested(sessionID, renameDraft(sessionID));
        }
        break;
    case RowAction::Delete:
        remove(sessionID);
        break;
    case RowAction::None:
        break;
    }
}

bool HistoryBrowserController::exportRunning() const {
    return state_ && state_->exports()->isRunning();
}
