#pragma once

#include "app/SessionListModel.h"
#include "data/HistoryEntry.h"
#include "data/SavedSession.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>

class HistoryWorker;

// The saved sessions: their list, kept up to date on a worker, and what the
// history browser does with a listed session (open, copy, export, rename,
// delete). The list holds no lines, so each of these reads the session's
// file first; a file that can no longer be read is told in the notice and
// the list is read again. Showing a session is the state's: this part hands
// it over. Owned by the application state; main thread only.
class HistoryController final : public QObject {
    Q_OBJECT
    // Newest first; `loading` until the first whole list has arrived.
    Q_PROPERTY(SessionListModel* model READ model CONSTANT)
    // Listed sessions whose text the search does not find in its indexes
    // yet (it looks through them one by one meanwhile).
    Q_PROPERTY(int unindexed READ unindexed NOTIFY unindexedChanged)
    // Why the last rename or delete did not happen, for the browser to show
    // where it was asked; empty once one succeeds or it is put away.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

public:
    // What the history needs of the rest of the program.
    struct Hooks {
        std::function<void(const QString&)> showNotice;
        // Shows a session read from its file in place of what is on screen.
        std::function<void(const SavedSession&)> show;
        // The session was renamed (its file as it is now) or deleted; the
        // state follows when it is the one under review.
        std::function<void(const SavedSession&)> renamed;
        std::function<void(const QUuid&)> deleted;
        std::function<void(const SavedSession&)> copyMarkdown;
        std::function<void(const SavedSession&)> exportHTML;
        // The program is ending: nobody looks at the list any more.
        std::function<bool()> ending;
    };

    explicit HistoryController(Hooks hooks, QObject* parent = nullptr);
    ~HistoryController() override;

    SessionListModel* model() { return &list_; }
    const QList<HistoryEntry>& sessions() const { return list_.sessions(); }
    int unindexed() const { return unindexed_; }
    const QString& refusal() const { return refusal_; }
    Q_INVOKABLE void clearRefusal() { setRefusal(QString()); }

    // Brings the list up to date on a worker (only files that changed are
    // read) and hands over the rows that changed. Every change to the
    // history files calls it; the future finishes once the list shows every
    // change made before the call.
    QFuture<void> reload();
    // A search found the index the list comes from damaged (its
    // generation, HistoryListChange): it is made anew and the list read
    // again, once however many searches tell of it.
    void makeIndexAnew(quint64 generation, const QString& failure);
    // The newest reload (the one the constructor starts, at first).
    QFuture<void> loaded() const { return load_; }

    // Of two opens, the later one wins.
    QFuture<void> open(const HistoryEntry& entry);
    QFuture<void> copyMarkdown(const HistoryEntry& entry);
    QFuture<void> exportHTML(const HistoryEntry& entry);
    // A rename or delete that the store refuses says why, in the notice and
    // in `refusal`, and the list is read again, so that its row shows what
    // the file holds.
    void rename(const QUuid& id, const QString& title);
    void remove(const QUuid& id);

    HistoryWorker& worker() { return *worker_; }

Q_SIGNALS:
    void unindexedChanged();
    void refusalChanged();

private:
    QFuture<void> withSession(const HistoryEntry& entry,
                              std::function<void(const SavedSession&)> then);
    // The listed session's title as the row shows it.
    QString listedTitle(const QUuid& id) const;
    void refuse(const QString& text);
    void setRefusal(const QString& text);

    const Hooks hooks_;
    SessionListModel list_;
    std::unique_ptr<HistoryWorker> worker_;
    QFuture<void> load_;
    // The newest request to open a listed session, which alone may open.
    quint64 openGeneration_ = 0;
    int unindexed_ = 0;
    QString refusal_;
};
