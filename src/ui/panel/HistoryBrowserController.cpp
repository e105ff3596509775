/*
 * Answers the history browser's view: it looks up sessions by id text, passes what a row asks for
 * on to the history controller, and reports counts and texts that are worked out afresh at each
 * read. The actions go through find() first, so an id that is malformed or no longer listed does
 * nothing. setHistory() ties the filter model and the change signals to one history at a time. The
 * view itself is never touched from here; closing it or starting a rename is requested by signal.
 */
#include "ui/panel/HistoryBrowserController.h"

#include "ui/panel/HistoryBrowserRules.h"

HistoryBrowserController::HistoryBrowserController(QObject* parent)
    : QObject(parent), sessions_(new HistoryFilterModel(this)),
      rowMenu_(new FunctionMenuSource([this] { return rowMenuEntries(); }, this)) {
    // statusText() is computed from loading() and total(), so a change of either has to announce
    // it too. Its third input, the unindexed count, is connected in setHistory().
    for (const auto changed : {&HistoryBrowserController::loadingChanged,
                               &HistoryBrowserController::totalChanged}) {
        connect(this, changed, this, &HistoryBrowserController::statusTextChanged);
    }
}

void HistoryBrowserController::setMenuSessionID(const QString& sessionID) {
    if (sessionID != menuSessionID_) {
        menuSessionID_ = sessionID;
        Q_EMIT menuSessionIDChanged();
    }
}

std::vector<MenuEntry> HistoryBrowserController::rowMenuEntries() {
    // A session deleted since the id was set gives an empty menu rather than rows that act on
    // nothing.
    if (!find(menuSessionID_)) {
        return {};
    }
    std::vector<MenuEntry> entries;
    for (const HistoryBrowserRules::RowMenuEntry& row :
         HistoryBrowserRules::rowMenu(exportRunning())) {
        if (row.isSeparator) {
            entries.push_back(MenuEntry::separator());
            continue;
        }
        // The id is captured by value, so a row keeps acting on the session its menu was built for
        // even if menuSessionID_ changes before it is chosen.
        entries.push_back({.title = row.title,
                           .action = [this, id = menuSessionID_,
                                      action = int(row.action)] { runMenuAction(id, action); },
                           .isEnabled = row.isEnabled,
                           .isDestructive = row.isDestructive});
    }
    return entries;
}

void HistoryBrowserController::setHistory(HistoryController* history) {
    if (history == history_) {
        return;
    }
    // The old history may live on, so its signals must be cut before the pointer changes. On the
    // first call the handles are still empty, and disconnecting an empty handle does nothing.
    disconnect(countConnection_);
    disconnect(loadingConnection_);
    disconnect(unindexedConnection_);
    disconnect(damageConnection_);
    history_ = history;
    sessions_->setSessions(history_ ? history_->model() : nullptr);
    if (history_) {
        countConnection_ = connect(history_->model(), &SessionListModel::countChanged, this,
                                   &HistoryBrowserController::totalChanged);
        loadingConnection_ = connect(history_->model(), &SessionListModel::loadingChanged, this,
                                     &HistoryBrowserController::loadingChanged);
        unindexedConnection_ = connect(history_, &HistoryController::unindexedChanged, this,
                                       &HistoryBrowserController::statusTextChanged);
        // A search that meets damage the history's own work never reads
        // would otherwise fail until a change to the history happens on it.
        damageConnection_ = connect(sessions_, &HistoryFilterModel::indexDamaged, history_,
                                    &HistoryController::makeIndexAnew);
    }
    // Emitted for a null history too, since total() then drops to 0 and loading() to false. The
    // last two also trigger statusTextChanged through the constructor's connections.
    Q_EMIT historyChanged();
    Q_EMIT totalChanged();
    Q_EMIT loadingChanged();
}

void HistoryBrowserController::setExports(ExportController* exports) {
    if (exports != exports_) {
        exports_ = exports;
        Q_EMIT exportsChanged();
    }
}

int HistoryBrowserController::total() const {
    return history_ ? history_->model()->count() : 0;
}

bool HistoryBrowserController::loading() const {
    return history_ && history_->model()->loading();
}

QString HistoryBrowserController::loadingText() {
    return HistoryBrowserRules::loadingText();
}

QString HistoryBrowserController::searchingText() {
    return HistoryBrowserRules::searchingText();
}

QString HistoryBrowserController::statusText() const {
    return HistoryBrowserRules::statusText(loading(), total(), history_ ? history_->unindexed() : 0);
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
    // Text that is not a UUID parses to the null id, which is turned away here together with a
    // missing history. A result therefore also tells the callers that history_ can be used.
    const QUuid id = QUuid::fromString(sessionID);
    if (!history_ || id.isNull()) {
        return std::nullopt;
    }
    const auto index = history_->model()->indexOf(id);
    // The entry is returned as a copy, so callers can still use its id while the call they make
    // changes the model.
    return index ? std::optional(history_->model()->at(*index)) : std::nullopt;
}

void HistoryBrowserController::open(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        (void)history_->open(*session);
        // Only a session that was found closes the browser; an unknown id leaves it open.
        Q_EMIT closeRequested();
    }
}

QString HistoryBrowserController::renameDraft(const QString& sessionID) const {
    const auto session = find(sessionID);
    return session ? HistoryBrowserRules::renameDraft(*session) : QString();
}

void HistoryBrowserController::commitRename(const QString& sessionID, const QString& draft) {
    if (const auto session = find(sessionID)) {
        history_->rename(session->id, draft);
    }
}

void HistoryBrowserController::remove(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        history_->remove(session->id);
    }
}

void HistoryBrowserController::exportHTML(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        // The browser closes first: the export asks for a file in a dialog
        // of its own, once the session has been read.
        Q_EMIT closeRequested();
        (void)history_->exportHTML(*session);
    }
}

void HistoryBrowserController::copyMarkdown(const QString& sessionID) {
    if (const auto session = find(sessionID)) {
        Q_EMIT closeRequested();
        (void)history_->copyMarkdown(*session);
    }
}

void HistoryBrowserController::runMenuAction(const QString& sessionID, int action) {
    using HistoryBrowserRules::RowAction;
    // The number is the enum's position, for example 4 for Delete. There is no default case, so a
    // number outside the enum does nothing.
    switch (RowAction(action)) {
    case RowAction::ExportHTML:
        // Asked again here because an export may have started after the menu was built with this
        // row enabled.
        if (!exportRunning()) {
            exportHTML(sessionID);
        }
        break;
    case RowAction::CopyMarkdown:
        copyMarkdown(sessionID);
        break;
    case RowAction::Rename:
        // renameDraft() gives an empty string for an unknown session, so without this check a
        // rename would begin on a row that is gone.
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
    // Without an export controller nothing counts as running, and the export row stays enabled.
    return exports_ && exports_->isRunning();
}
