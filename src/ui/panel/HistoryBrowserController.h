#pragma once

#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "ui/components/MenuEntry.h"
#include "ui/panel/HistoryFilterModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The history browser's side in C++: the saved sessions filtered by the
// search, the header and the texts, and what a row and its menu do. The
// browser keeps no state of its own: the search text, the rename in
// progress and whether the browser is shown are the panel's, so the view
// writes them when closeRequested() or renameRequested() arrive. Sessions are
// named by the model's ids (text without braces).
class HistoryBrowserController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The saved sessions it lists and acts on; the exports, whose run dims
    // the menu's export row.
    Q_PROPERTY(HistoryController* history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(ExportController* exports READ exports WRITE setExports NOTIFY exportsChanged)
    Q_PROPERTY(HistoryFilterModel* sessions READ sessions CONSTANT)
    // Every saved session, not only the matches.
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    // The history is still being read at start-up: the list is not whole.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString searchingText READ searchingText CONSTANT)
    // Beside the header's count: the history is still first read, or some
    // sessions are still being indexed (HistoryBrowserRules::statusText).
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY totalChanged)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    // The menu of the session named by menuSessionID, built when it opens.
    Q_PROPERTY(MenuSource* rowMenu READ rowMenu CONSTANT)
    Q_PROPERTY(
        QString menuSessionID READ menuSessionID WRITE setMenuSessionID NOTIFY menuSessionIDChanged)

public:
    explicit HistoryBrowserController(QObject* parent = nullptr);

    HistoryController* history() const { return history_; }
    void setHistory(HistoryController* history);
    ExportController* exports() const { return exports_; }
    void setExports(ExportController* exports);
    HistoryFilterModel* sessions() const { return sessions_; }
    MenuSource* rowMenu() const { return rowMenu_; }
    const QString& menuSessionID() const { return menuSessionID_; }
    void setMenuSessionID(const QString& sessionID);
    int total() const;
    bool loading() const;
    QString headerTitle() const;
    QString statusText() const;
    static QString loadingText();
    static QString searchingText();
    static QString searchPlaceholder();
    static QString emptyText();
    Q_INVOKABLE static QString noMatchText(const QString& query);

    // Shows the session read-only in the panel and closes the browser.
    Q_INVOKABLE void open(const QString& sessionID);
    Q_INVOKABLE QString renameDraft(const QString& sessionID) const;
    // The draft as typed: the state trims it, and a blank one removes the title.
    Q_INVOKABLE void commitRename(const QString& sessionID, const QString& draft);
    // At once and without asking; the browser stays open on the new list.
    Q_INVOKABLE void remove(const QString& sessionID);
    // Both close the browser first.
    Q_INVOKABLE void exportHTML(const QString& sessionID);
    Q_INVOKABLE void copyMarkdown(const QString& sessionID);
    // Menu row actions of HistoryBrowserRules::rowMenu, by their number.
    Q_INVOKABLE void runMenuAction(const QString& sessionID, int action);
    Q_INVOKABLE bool exportRunning() const;

Q_SIGNALS:
    void historyChanged();
    void exportsChanged();
    void totalChanged();
    void loadingChanged();
    void statusTextChanged();
    void menuSessionIDChanged();
    void closeRequested();
    void renameRequested(const QString& sessionID, const QString& draft);

private:
    std::optional<HistoryEntry> find(const QString& sessionID) const;

    QPointer<HistoryController> history_;
    QPointer<ExportController> exports_;
    std::vector<MenuEntry> rowMenuEntries();

    HistoryFilterModel* sessions_;
    MenuSource* rowMenu_;
    QString menuSessionID_;
    QMetaObject::Connection countConnection_;
    QMetaObject::Connection loadingConnection_;
    QMetaObject::Connection unindexedConnection_;
    QMetaObject::Connection damageConnection_;
};
